#!/usr/bin/env bash
# Uses admission-ticket the way a person at the desk does: starts it, looks a
# candidate up, tries to save an edit, prints the ticket on a (PDF) printer and
# closes the window; starts it again and works it from the keyboard alone,
# prints to a queue that refuses jobs, to a PostScript printer, to a queue
# whose paper is Letter and with no print system at all; and prints a batch of
# tickets with admission-register, found beside the program. All on a private
# X display and a private CUPS scheduler; what the windows show is read as a
# screen reader reads it (AT-SPI, window_text.py), since Qt draws the controls
# itself. What comes out of the queues is rendered and compared with what the
# program sent (print_fidelity.sh).
#
#   tests/e2e/run_e2e.sh BINARY WORKROOT [CONTROLS]
#
# WORKROOT is this harness's own folder: run/, shots/, logs/, cups/, x/ and
# home/ under it are emptied at the start. CONTROLS is the window's control
# table as the build writes it (e2e-controls.sh in the build's tests folder);
# without it the script builds that writer itself from the sources beside it,
# which takes a C++ compiler and Qt's headers. Exit 0 when every step passed,
# 1 with the failing step's message, 77 when cupsd cannot be started as root.
#
# The program runs in WORKROOT/run with DISPLAY, DBUS_SESSION_BUS_ADDRESS,
# QT_QPA_PLATFORM=xcb, CUPS_SERVER, CUPS_SERVERROOT, LPDEST, PRINTER, HOME and
# XDG_* pointing at the harness's own X server, session bus, scheduler and
# folders, and LC_ALL=C.UTF-8.
# E2E_SEED_ID picks another candidate; E2E_CHECK_PRINTED_TEXT is below.
set -euo pipefail

# --- what the scenario uses -------------------------------------------------
# The candidate to look up; any ID of the seeded register will do.
SEED_ID=${E2E_SEED_ID:-310115198104115726}
NEW_EXAM_TIME="20260105 09:00-11:00"
WINDOW_TITLE="准考证打印"
REGISTER="例子.edb"
SEED_COUNT=41
# The reason a queue is given to refuse jobs; the window has to pass it on.
REJECT_REASON="e2e: paper jam in tray 2"
# A second queue whose default paper is Letter; the ticket is A4 on it too.
LETTER_QUEUE=e2e-letter
A4_POINTS="595 x 842"
# A generic PostScript printer; what it is sent is written to a file.
PS_QUEUE=e2e-ps

WAIT=20          # seconds for a window to appear or go, a file to show up
PRINT_WAIT=90    # seconds from accepting the print dialog to a finished PDF
EXIT_WAIT=10     # seconds the program may take to exit after its window is closed

# The ticket's text is checked both in the document the program sent to the
# queue and in the PDF that comes out of cups-pdf. The program embeds its fonts
# without their name tables so that this survives: with a font's own name,
# pdftocairo gives the PostScript parts of one face the same FontName and
# Ghostscript's pdfwrite turns all but the first into Type 3 glyphs with no
# ToUnicode, so pdftotext reads nothing there.
# 1 (default): any text missing from the printed PDF fails; auto: only warn
# when exactly that happened; 0: only its page count is checked.
CHECK_PRINTED_TEXT=${E2E_CHECK_PRINTED_TEXT:-1}

# --- arguments and environment ----------------------------------------------
if [[ $# -lt 2 || $# -gt 3 ]]; then
    echo "usage: $0 BINARY WORKROOT [CONTROLS]" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
    echo "skipped: needs root for cupsd"
    exit 77
fi

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
BINARY=$(realpath -e -- "$1") || { echo "FAIL: no program at $1" >&2; exit 1; }
[[ -x $BINARY ]] || { echo "FAIL: $BINARY is not executable" >&2; exit 1; }
CONTROLS=
if [[ -n ${3:-} ]]; then
    CONTROLS=$(realpath -e -- "$3") \
        || { echo "FAIL: no control table at $3 (the build's e2e_controls target writes it)" >&2; exit 1; }
fi
mkdir -p -- "$2"
WORKROOT=$(cd -- "$2" && pwd -P)
# Print filters run as lp and must get through every folder above WORKROOT;
# a build tree under a private home cannot offer that, a folder in /tmp can.
if [[ $(id -u) -eq 0 ]] && ! runuser -u lp -- test -x "$(dirname "$WORKROOT")" 2>/dev/null; then
    # One folder per user, emptied below like any WORKROOT, so runs do not pile
    # up; a fresh one if that name is taken by anything but our own folder.
    WORKROOT=/tmp/admission-ticket-e2e-$(id -u)
    mkdir -m 0755 -- "$WORKROOT" 2>/dev/null || true
    if [[ -L $WORKROOT || ! -d $WORKROOT || ! -O $WORKROOT ]]; then
        WORKROOT=$(mktemp -d /tmp/admission-ticket-e2e.XXXXXX)
        chmod 0755 "$WORKROOT"
    fi
    echo "note: user lp cannot reach $2; working in $WORKROOT instead"
fi

missing=()
for tool in Xvfb openbox xdotool xwininfo xdpyinfo xprop wmctrl import dbus-daemon dbus-send cupsd \
            lpadmin lpstat lpoptions cupsreject cupsaccept pdfinfo pdftotext pdftoppm pdfseparate gs sqlite3 \
            xxd iconv sha256sum unshare runuser /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[[ -f /usr/lib/cups/backend/cups-pdf ]] || missing+=(cups-pdf)
[[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=(at-spi-bus-launcher)
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || missing+=(Atspi-for-python)
if ((${#missing[@]})); then
    echo "FAIL: missing ${missing[*]}; apt-get install xvfb openbox xdotool x11-utils wmctrl" \
         "imagemagick dbus at-spi2-core python3-gi gir1.2-atspi-2.0 cups printer-driver-cups-pdf" \
         "poppler-utils ghostscript sqlite3 xxd" >&2
    exit 1
fi

# One UTF-8 locale for the program and for every tool that reads its texts.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_STYLE_OVERRIDE

RUN=$WORKROOT/run SHOTS=$WORKROOT/shots LOGS=$WORKROOT/logs
rm -rf -- "$RUN" "$SHOTS" "$LOGS" "${WORKROOT:?}/cups" "${WORKROOT:?}/x" "${WORKROOT:?}/home" \
    "${WORKROOT:?}/controls"
mkdir -p -- "$RUN" "$SHOTS" "$LOGS" "$WORKROOT/home" "$WORKROOT/home/xdg"
chmod 0700 "$WORKROOT/home/xdg"
# Filters run as lp and have to get through WORKROOT to the spool.
chmod o+x "$WORKROOT"
# The program's settings, caches and lpoptions stay in the harness's folder.
export HOME=$WORKROOT/home XDG_RUNTIME_DIR=$WORKROOT/home/xdg
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
# A launcher picks the program's folder itself: E2E_PROGRAM_FOLDER names it,
# relative to HOME, and the register is looked for there instead of in run/.
if [[ -n ${E2E_PROGRAM_FOLDER:-} ]]; then
    REGISTER=$HOME/$E2E_PROGRAM_FOLDER/$REGISTER
fi

# shellcheck source=x_session.sh
source "$HERE/x_session.sh"
# shellcheck source=print_queue.sh
source "$HERE/print_queue.sh"
# shellcheck source=print_fidelity.sh
source "$HERE/print_fidelity.sh"

# The batch printer is installed beside the window program (the build's
# folder, /usr/bin); a launcher given as BINARY may be a link elsewhere.
REGISTER_TOOL=
for folder in "$(dirname -- "$1")" "$(dirname -- "$BINARY")"; do
    if [[ -x $folder/admission-register ]]; then
        REGISTER_TOOL=$(realpath -e -- "$folder/admission-register")
        break
    fi
done

# --- the window's controls ------------------------------------------------------
# Qt draws the controls, so they are not X windows: clicks reach them by
# position, and the places come from the program's own control table.
if [[ -z $CONTROLS ]]; then
    SRC_ROOT=$(cd -- "$HERE/../.." && pwd -P)
    CONTROLS=$WORKROOT/controls/e2e-controls.sh
    mkdir -p -- "$WORKROOT/controls"
    # shellcheck disable=SC2046 # pkg-config gives one flag a word
    if ! c++ -std=c++20 -fPIC -I"$SRC_ROOT" $(pkg-config --cflags Qt6Core) \
            "$HERE/dump_controls.cpp" "$SRC_ROOT/app/ControlTable.cpp" \
            -o "$WORKROOT/controls/dump_controls" $(pkg-config --libs Qt6Core) \
            >"$WORKROOT/controls/build.log" 2>&1 \
        || ! "$WORKROOT/controls/dump_controls" "$CONTROLS" >>"$WORKROOT/controls/build.log" 2>&1; then
        echo "FAIL: no control table given, and none could be written from $SRC_ROOT/app/ControlTable.cpp:" >&2
        tail -n 20 "$WORKROOT/controls/build.log" >&2
        exit 1
    fi
fi
# shellcheck source=/dev/null
source "$CONTROLS"

# place ARRAY OBJECTNAME: sets ARRAY to the control's x y w h in the window's
# client area; the table gives each control's place in its parent.
place() {
    local -n into=$1
    local name=$2 parent depth=0 x=0 y=0
    local -a rect origin
    read -r -a rect <<<"${CONTROL_RECT[$name]-}"
    if ((${#rect[@]} != 4)); then
        echo "FAIL: the control table $CONTROLS gives no place for \"$name\"" >&2
        exit 1
    fi
    parent=${CONTROL_PARENT[$name]-}
    while [[ $parent != "$WINDOW_NAME" ]]; do
        read -r -a origin <<<"${CONTROL_RECT[$parent]-}"
        if ((${#origin[@]} != 4 || ++depth > 8)); then
            echo "FAIL: the control table $CONTROLS gives no place for \"$parent\", parent of \"$name\"" >&2
            exit 1
        fi
        x=$((x + origin[0])) y=$((y + origin[1]))
        parent=${CONTROL_PARENT[$parent]-}
    done
    # shellcheck disable=SC2034 # a nameref: this sets the caller's array
    into=($((x + rect[0])) $((y + rect[1])) "${rect[2]}" "${rect[3]}")
}
# Where a screen reader finds each control (window_text.py's paths): the
# window makes its widgets in the table's order, so each is its parent's next
# child; the printer has no widget.
declare -A A11Y_PATH=(["$WINDOW_NAME"]=main) A11Y_CHILDREN=()
for name in "${CONTROL_NAMES[@]}"; do
    [[ ${CONTROL_KIND[$name]} == Printer ]] && continue
    parent=${CONTROL_PARENT[$name]}
    A11Y_PATH[$name]=${A11Y_PATH[$parent]}/${A11Y_CHILDREN[$parent]:-0}
    A11Y_CHILDREN[$parent]=$((${A11Y_CHILDREN[$parent]:-0} + 1))
done
# What a screen reader calls each kind of control.
declare -A A11Y_ROLE=([Label]=label [EditBox]=text [PushButton]="push button" [GroupBox]=panel)

place SEARCH_BOX 编辑框1
place FIND_BUTTON 按钮1
place PRINT_BUTTON 按钮_打印
place ID_BOX 编辑框_身份证号码
place EXAM_TIME_BOX 编辑框_考试时间
place SAVE_BUTTON 按钮2
WINDOW_W=${WINDOW_SIZE[0]} WINDOW_H=${WINDOW_SIZE[1]}

# --- reporting ----------------------------------------------------------------
STEP=0 STEP_NAME="setting up" SHOT_NO=0 APP_PID='' APP_RUN=0 STARTED=$SECONDS

step() {
    STEP=$1 STEP_NAME=$2
    printf '\n== Step %s: %s (%ds)\n' "$STEP" "$STEP_NAME" $((SECONDS - STARTED))
}
ok() { printf '   ok: %s\n' "$*"; }

shot() {
    [[ -n ${XS_DISPLAY:-} ]] || return 0
    SHOT_NO=$((SHOT_NO + 1))
    local f
    f=$SHOTS/$(printf '%02d' "$SHOT_NO")-$1.png
    xs_shot "$f"
    printf '   shot: %s\n' "$f"
}

fail() {
    printf '\nFAIL in step %s (%s): %s\n' "$STEP" "$STEP_NAME" "$*" >&2
    shot failure >&2 || true
    if [[ -n $APP_PID && -s $LOGS/program-$APP_RUN.log ]]; then
        echo "--- last lines the program wrote ($LOGS/program-$APP_RUN.log):" >&2
        tail -n 20 "$LOGS/program-$APP_RUN.log" >&2
    fi
    exit 1
}

cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    if [[ -n $APP_PID ]] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -TERM "$APP_PID" 2>/dev/null || true
        local i
        for ((i = 0; i < 30; i++)); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    xs_stop
    pq_stop
    if ((rc == 0)); then
        printf '\nPASS: all steps passed in %ds; screenshots in %s\n' $((SECONDS - STARTED)) "$SHOTS"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

# --- the program and its windows ---------------------------------------------
# A child that has exited but not been waited for still answers kill -0.
app_alive() {
    [[ -n $APP_PID ]] || return 1
    local state
    state=$(ps -o stat= -p "$APP_PID" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

# The program's mapped top-level windows, as decimal X ids (Qt sets _NET_WM_PID).
app_windows() {
    xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true
}

is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Tooltips are windows too; they come and go with the mouse.
is_tooltip() {
    xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_TOOLTIP'
}

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; non-zero after
# SECONDS, so the caller can say what it waited for. A program that died
# meanwhile fails the step at once rather than after the timeout.
wait_for() {
    local timeout=$1
    shift
    local deadline=$((SECONDS + timeout))
    while ! "$@"; do
        if [[ -n $APP_PID ]] && ! app_alive; then
            local rc=0
            wait "$APP_PID" || rc=$?
            APP_PID=
            fail "the program exited (code $rc) before the step was done (waiting on: $*)"
        fi
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

FOUND_WINDOW=
main_window_mapped() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" --name "^${WINDOW_TITLE}\$" 2>/dev/null); do
        FOUND_WINDOW=$w
        return 0
    done
    return 1
}

# A mapped window of the program other than the main one and its tooltips:
# a dialog.
other_window_mapped() {
    local w
    for w in $(app_windows); do
        if [[ $w != "$MAIN_WINDOW" ]] && ! is_tooltip "$w"; then
            FOUND_WINDOW=$w
            return 0
        fi
    done
    return 1
}

tooltip_mapped() {
    local w
    for w in $(app_windows); do
        if is_tooltip "$w"; then
            FOUND_WINDOW=$w
            return 0
        fi
    done
    return 1
}
no_tooltip_mapped() { ! tooltip_mapped; }

window_gone() { ! is_viewable "$1"; }

# The window manager gives the keyboard to the window, without a click.
main_window_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$MAIN_WINDOW" ]]; }

# A box that keeps the keyboard from the rest of the program until it is
# answered: modal and standing for the main window.
is_modal_for_main() {
    local props
    props=$(xprop -id "$1" _NET_WM_STATE WM_TRANSIENT_FOR 2>/dev/null) || return 1
    [[ $props == *_NET_WM_STATE_MODAL* ]] || return 1
    [[ $(awk '/^WM_TRANSIENT_FOR/ {print $NF}' <<<"$props") == "$(printf '0x%x' "$MAIN_WINDOW")" ]]
}

activate() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 \
        || fail "window $1 could not be given the focus"
}

# click_at WINDOW X Y W H: clicks the middle of the control at (X, Y, W, H)
# in the window's client area.
click_at() {
    xdotool mousemove --window "$1" $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1
}

# --- what the windows show, as a screen reader reads it ---------------------------
# read_window: WINDOW_TEXT becomes window_text.py's lines for the program:
# path, role, states, name, text, description (the tooltip), place on the
# screen. Non-zero while it cannot be read.
WINDOW_TEXT=
read_window() {
    WINDOW_TEXT=$(timeout 10 "$HERE/window_text.py" "$APP_PID" "$WINDOW_TITLE" 2>"$LOGS/window_text.err")
}
# field PATH N: field N of PATH's line in WINDOW_TEXT (see read_window).
field() { awk -F'\t' -v path="$1" -v n="$2" '$1 == path {print $n; exit}' <<<"$WINDOW_TEXT"; }
control_text() { field "${A11Y_PATH[$1]}" 5; }

# shows CONTROL TEXT...: each control shows its text (pairs).
shows() {
    read_window || return 1
    while (($#)); do
        [[ $(control_text "$1") == "$2" ]] || return 1
        shift 2
    done
}
has_focus() {
    read_window || return 1
    [[ ,$(field "${A11Y_PATH[$1]}" 3), == *,focused,* ]]
}
# holds_selected CONTROL TEXT: has the focus, shows TEXT and all of it is selected.
holds_selected() {
    read_window || return 1
    [[ $(control_text "$1") == "$2" && ,$(field "${A11Y_PATH[$1]}" 3), == *,focused,selection=0-${#2},* ]]
}
# What a shown message box says; empty when none is shown.
alert_text() { field alert 4; }
alert_shown() { read_window && [[ -n $(alert_text) ]]; }

# explain CONTROL...: what those controls show now, for a failure message.
explain() {
    read_window || { echo "(the window cannot be read: $(cat "$LOGS/window_text.err"))"; return; }
    local name
    for name; do
        printf '%s "%s" [%s]; ' "$name" "$(control_text "$name")" "$(field "${A11Y_PATH[$name]}" 3)"
    done
}

register_count() {
    sqlite3 -readonly "$REGISTER" 'select count(*) from records' 2>/dev/null
}
register_has_seed_count() { [[ $(register_count) == "$SEED_COUNT" ]]; }

# start_program [VAR=VALUE...]: starts the program with that environment.
start_program() {
    APP_RUN=$((APP_RUN + 1))
    env QT_QPA_PLATFORM=xcb "$@" "$BINARY" >"$LOGS/program-$APP_RUN.log" 2>&1 &
    APP_PID=$!
    ok "started $BINARY${*:+ with $*} as pid $APP_PID in $PWD"
    wait_for "$WAIT" main_window_mapped || fail "no window titled \"$WINDOW_TITLE\" mapped within ${WAIT}s"
    MAIN_WINDOW=$FOUND_WINDOW
    ok "window $MAIN_WINDOW \"$WINDOW_TITLE\" is mapped"
    local info w h
    info=$(xwininfo -id "$MAIN_WINDOW")
    CLIENT_X=$(awk '/Absolute upper-left X:/ {print $NF}' <<<"$info")
    CLIENT_Y=$(awk '/Absolute upper-left Y:/ {print $NF}' <<<"$info")
    w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
    h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
    [[ $w == "$WINDOW_W" && $h == "$WINDOW_H" ]] \
        || fail "client area is ${w}x${h}, expected ${WINDOW_W}x${WINDOW_H}"
    ok "client area is ${w}x${h}"
}

close_program() {
    local hex rc=0
    hex=$(printf '0x%08x' "$MAIN_WINDOW")
    wmctrl -i -c "$hex" || fail "wmctrl could not ask window $hex to close"
    local deadline=$((SECONDS + EXIT_WAIT))
    while app_alive; do
        ((SECONDS < deadline)) || fail "the program still runs ${EXIT_WAIT}s after its window was closed"
        sleep 0.1
    done
    wait "$APP_PID" || rc=$?
    APP_PID=
    ((rc == 0)) || fail "the program exited with code $rc after its window was closed"
    ok "the program exited with code 0"
}

# open_print_dialog: clicks "打印" and waits for the dialog (PRINT_DIALOG).
open_print_dialog() {
    activate "$MAIN_WINDOW"
    click_at "$MAIN_WINDOW" "${PRINT_BUTTON[@]}"
    wait_for "$WAIT" other_window_mapped || fail "no print dialog within ${WAIT}s of clicking \"打印\""
    PRINT_DIALOG=$FOUND_WINDOW
    ok "print dialog $PRINT_DIALOG is up"
}

accept_print_dialog() {
    activate "$PRINT_DIALOG"
    xdotool key Return
    wait_for "$WAIT" window_gone "$PRINT_DIALOG" || fail "the print dialog was still up ${WAIT}s after Return"
    ok "the print dialog accepted"
}

# expect_print_refused SHOT WORDS...: after the dialog, one box modal for the
# main window says the print failed, with each of WORDS, and nothing else is
# up; Return closes it.
expect_print_refused() {
    local shot_name=$1 said word
    shift
    wait_for "$WAIT" other_window_mapped || fail "no message box within ${WAIT}s of accepting the print dialog"
    MESSAGE_BOX=$FOUND_WINDOW
    is_modal_for_main "$MESSAGE_BOX" \
        || fail "window $MESSAGE_BOX is not modal for the main window: $(xprop -id "$MESSAGE_BOX" _NET_WM_STATE WM_TRANSIENT_FOR 2>&1)"
    wait_for "$WAIT" alert_shown || fail "window $MESSAGE_BOX is no message box a screen reader can read"
    said=$(alert_text)
    for word in 打印失败： "$@"; do
        [[ $said == *"$word"* ]] || fail "the message box says \"$said\", without \"$word\""
    done
    ok "message box $MESSAGE_BOX is up, modal for the main window: $said"
    shot "$shot_name"
    local w
    for w in $(app_windows); do
        [[ $w == "$MAIN_WINDOW" || $w == "$MESSAGE_BOX" ]] || is_tooltip "$w" \
            || fail "besides the message box, window $w of the program is up"
    done
    activate "$MESSAGE_BOX"
    xdotool key Return
    wait_for "$WAIT" window_gone "$MESSAGE_BOX" || fail "the message box was still up ${WAIT}s after Return"
    ok "the message box is gone"
    is_viewable "$MAIN_WINDOW" || fail "the main window went away with the message box"
}

# The register keeps its texts as GBK bytes; sqlite3 hands them out as hex.
gbk() { xxd -r -p <<<"$1" | iconv -f GB18030 -t UTF-8; }

# candidate ID: sets NAME, ADMISSION and EXAM_TIME from the register's record.
candidate() {
    local row rest
    row=$(sqlite3 -readonly "$REGISTER" \
        "select hex(f1), hex(f3), hex(f4) from records where f2 = CAST('$1' AS BLOB)") \
        || fail "sqlite3 could not read \"$REGISTER\""
    [[ -n $row ]] || fail "no record with ID $1 in the register; set E2E_SEED_ID to a seeded ID"
    NAME=$(gbk "${row%%|*}")
    rest=${row#*|}
    ADMISSION=$(gbk "${rest%%|*}")
    EXAM_TIME=$(gbk "${rest#*|}")
    [[ $ADMISSION =~ ^[A-Z]{4}-[0-9]{2}-[0-9]{2}$ ]] \
        || fail "admission number \"$ADMISSION\" of $1 is not of the form ABCD-02-16"
}

# ticket_lacks PDF NAME ID ADMISSION EXAM_TIME: prints what of that ticket
# pdftotext cannot find in PDF. Compares after NFKC and without any white
# space, so full-width colons and digits and the layout's line breaks are the
# ticket's own business. Fonts that share one glyph between a radical and its
# ideograph make pdftotext give back the radical (车 as ⻋); NFKC folds only
# the Kangxi block of them. The print date is the day before or after the job.
ticket_lacks() {
    local pdf=$1 name=$2 id=$3 admission=$4 exam_time=$5
    pdftotext -enc UTF-8 "$pdf" "$pdf.txt" 2>"$pdf.pdftotext.log" \
        || { echo "pdftotext could not read $pdf"; return 0; }
    /usr/bin/python3 - "$pdf.txt" "$today_before" "$today_after" \
        "$name" "$id" "$admission" "$exam_time" \
        "考场号码：${admission:5:2}" "座位号码：${admission: -2}" \
        "准考证" "考生须知" "一、考生在考试前20分钟" "六、考点无停车条件" <<'EOF'
import sys, unicodedata
RADICALS = str.maketrans("⺰⻅⻈⻉⻋⻐⻓⻔⻙⻚⻛⻜⻠⻢⻥⻦⻧⻨⻩⻬⻮⻰⻳",
                         "纟见讠贝车钅长门韦页风飞饣马鱼鸟卤麦黄齐齿龙龟")
def norm(s):
    return "".join(unicodedata.normalize("NFKC", s).translate(RADICALS).split())
text = norm(open(sys.argv[1], encoding="utf-8").read())
before, after, *wanted = sys.argv[2:]
missing = [w for w in wanted if norm(w) not in text]
if norm("打印日期：" + before) not in text and norm("打印日期：" + after) not in text:
    missing.append("打印日期：" + before)
for w in missing:
    print(w)
if missing:
    print("(it reads: " + text + ")")
EOF
}

pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
# The first page's size in whole points, as "595 x 842".
page_points() { pdfinfo "$1" 2>/dev/null | awk '/^Page size:/ {printf "%.0f x %.0f", $3, $5}'; }

# check_one_a4_page PDF WHAT: PDF is one page of A4 portrait, else fails naming WHAT.
check_one_a4_page() {
    local n size
    n=$(pages "$1")
    [[ $n == 1 ]] || fail "$2 has ${n:-no} pages, expected 1"
    size=$(page_points "$1")
    [[ $size == "$A4_POINTS" ]] || fail "$2 is ${size:-of no readable size} pt, expected A4, $A4_POINTS pt"
}

# check_batch PDF WHAT ID...: PDF holds one ticket per ID, in that order.
check_batch() {
    local pdf=$1 what=$2 n lacks page=0
    shift 2
    n=$(pages "$pdf")
    [[ $n == "$#" ]] || fail "$what has ${n:-no} pages, expected $#"
    for id; do
        page=$((page + 1))
        candidate "$id"
        pdfseparate -f "$page" -l "$page" "$pdf" "$pdf.page-$page.pdf" 2>/dev/null || fail "pdfseparate cannot read $pdf"
        lacks=$(ticket_lacks "$pdf.page-$page.pdf" "$NAME" "$id" "$ADMISSION" "$EXAM_TIME")
        [[ -z $lacks ]] || fail "page $page of $what lacks:"$'\n'"$lacks"
    done
    ok "$what: $# pages, the tickets of $*"
}

# wait_printed NAME: waits for the next PDF out of the queues (since pq_mark);
# PDF is that file, copied to shots/NAME.pdf.
wait_printed() {
    if ! wait_for "$PRINT_WAIT" pq_printed_pdf; then
        pq_diagnose
        fail "no printed PDF arrived within ${PRINT_WAIT}s"
    fi
    PDF=$PQ_PDF
    cp -- "$PDF" "$SHOTS/$1.pdf"
    ok "printed: $PDF (copied to $SHOTS/$1.pdf)"
}

# wait_ps_printed NAME JOBS: waits until the PostScript queue has finished
# JOBS jobs, the last printed; PS is what it was sent, copied to shots/NAME.ps.
# Clear PS_OUT before the job, so that what an earlier job left there is not
# taken for this one's.
wait_ps_printed() {
    if ! wait_for "$PRINT_WAIT" pq_queue_done "$PS_QUEUE" "$2"; then
        pq_diagnose
        fail "$PS_QUEUE did not finish the job within ${PRINT_WAIT}s"
    fi
    pq_last_job_printed "$PS_QUEUE" || { pq_diagnose; fail "$PS_QUEUE did not print the job"; }
    PS=$SHOTS/$1.ps
    pq_root cat "$PS_OUT" >"$PS" 2>/dev/null || fail "$PS_QUEUE printed, but wrote nothing to $PS_OUT"
    ok "printed on $PS_QUEUE: PostScript by $(sed -n '1,10s/^%%Creator: //p' "$PS") (copied to $PS)"
}

# A job the queue took stays in its list (PreserveJobHistory), printed or not.
job_count() { lpstat -W all -o 2>/dev/null | wc -l; }

# --- the scenario ---------------------------------------------------------------
step 0 "private X display and print queues"
xs_start "$WORKROOT/x" || fail "the X display did not start"
pq_start "$WORKROOT/cups" || fail "the print queue did not start"
pq_add_queue "$LETTER_QUEUE" -o PageSize=Letter || fail "the Letter queue could not be added"
PS_OUT=$PQ_DIR/$PS_QUEUE.ps
pq_add_ps_queue "$PS_QUEUE" "$PS_OUT" || fail "the PostScript queue could not be added"
lpoptions -p "$LETTER_QUEUE" -l 2>/dev/null | grep -q '^PageSize.*\*Letter\b' \
    || fail "queue $LETTER_QUEUE does not default to Letter: $(lpoptions -p "$LETTER_QUEUE" -l 2>&1 | grep PageSize)"
ok "DISPLAY=$DISPLAY CUPS_SERVER=$CUPS_SERVER LPDEST=$LPDEST (output: $PQ_MODE); $LETTER_QUEUE prints on Letter;" \
   "$PS_QUEUE is a PostScript printer writing $PS_OUT"
cd -- "$RUN"

step 1 "start the program in an empty folder"
start_program
wait_for "$WAIT" test -f "$REGISTER" || fail "\"$REGISTER\" did not appear in $RUN within ${WAIT}s"
ok "\"$REGISTER\" was created"
wait_for "$WAIT" register_has_seed_count \
    || fail "\"$REGISTER\" should hold $SEED_COUNT records; count is '$(register_count || true)' after ${WAIT}s"
ok "the register holds $SEED_COUNT records"
# The window shows the table's controls, with their captions, where the
# table puts them: the paths and places above reach the controls meant.
window_read() { read_window && [[ -n $(field main 2) ]]; }
wait_for "$WAIT" window_read || fail "a screen reader cannot read the window: $(cat "$LOGS/window_text.err")"
for name in "${!A11Y_PATH[@]}"; do
    [[ $name == "$WINDOW_NAME" ]] && continue
    kind=${CONTROL_KIND[$name]} path=${A11Y_PATH[$name]}
    [[ $(field "$path" 2) == "${A11Y_ROLE[$kind]}" ]] \
        || fail "at $path the window has a \"$(field "$path" 2)\", the table a $kind ($name)"
    if [[ $kind != EditBox && $(field "$path" 4) != "${CONTROL_CAPTION[$name]}" ]]; then
        fail "at $path the window says \"$(field "$path" 4)\", the table \"${CONTROL_CAPTION[$name]}\" ($name)"
    fi
    expected=() && place expected "$name"
    on_screen="$((CLIENT_X + expected[0])) $((CLIENT_Y + expected[1])) ${expected[2]} ${expected[3]}"
    [[ $(field "$path" 7) == "$on_screen" ]] \
        || fail "$name (${CONTROL_CAPTION[$name]}) is at \"$(field "$path" 7)\" on the screen, the table puts it at \"$on_screen\""
done
ok "the window shows the $((${#A11Y_PATH[@]} - 1)) controls of the control table, with their captions, in their places"
shot started

step 2 "look up candidate $SEED_ID"
candidate "$SEED_ID"
ok "register says: $NAME, $ADMISSION, $EXAM_TIME"
activate "$MAIN_WINDOW"
# The save button must not react before anything was looked up or edited.
# Events are taken in turn: once the typing below shows, the click is done.
click_at "$MAIN_WINDOW" "${SAVE_BUTTON[@]}"
click_at "$MAIN_WINDOW" "${SEARCH_BOX[@]}"
xdotool type --delay 25 -- "  $SEED_ID  "
wait_for "$WAIT" shows 编辑框1 "  $SEED_ID  " \
    || fail "the search box does not show what was typed: $(explain 编辑框1)"
other_window_mapped && fail "clicking the disabled \"保存修改\" opened a window"
ok "\"保存修改\" does nothing before a lookup"
shot typed-id
click_at "$MAIN_WINDOW" "${FIND_BUTTON[@]}"
wait_for "$WAIT" shows 编辑框_姓名 "$NAME" 编辑框_身份证号码 "$SEED_ID" 编辑框_准考证号 "$ADMISSION" \
    编辑框_考试时间 "$EXAM_TIME" \
    || fail "${WAIT}s after \"查 找\" the boxes show: $(explain 编辑框_姓名 编辑框_身份证号码 编辑框_准考证号 编辑框_考试时间)"
ok "the boxes show $NAME, $SEED_ID, $ADMISSION, $EXAM_TIME"
shot looked-up

step 3 "edit the exam time and try to save it"
click_at "$MAIN_WINDOW" "${EXAM_TIME_BOX[@]}"
xdotool key ctrl+a
xdotool type --delay 25 -- "$NEW_EXAM_TIME"
wait_for "$WAIT" shows 编辑框_考试时间 "$NEW_EXAM_TIME" \
    || fail "the exam time box does not show what was typed: $(explain 编辑框_考试时间)"
shot edited
click_at "$MAIN_WINDOW" "${SAVE_BUTTON[@]}"
wait_for "$WAIT" other_window_mapped || fail "no message box within ${WAIT}s of clicking \"保存修改\""
MESSAGE_BOX=$FOUND_WINDOW
wait_for "$WAIT" alert_shown || fail "window $MESSAGE_BOX is no message box a screen reader can read"
ok "message box $MESSAGE_BOX is up: $(alert_text)"
shot message-box
activate "$MESSAGE_BOX"
xdotool key Return
wait_for "$WAIT" window_gone "$MESSAGE_BOX" || fail "the message box was still up ${WAIT}s after Return"
ok "the message box is gone"
is_viewable "$MAIN_WINDOW" || fail "the main window went away with the message box"

step 4 "print the ticket"
today_before=$(date +%-Y-%-m-%-d)
pq_mark
open_print_dialog
shot print-dialog
accept_print_dialog
wait_printed ticket
shot printed
today_after=$(date +%-Y-%-m-%-d)
pq_job_document "$LOGS/job-document.pdf" || fail "cupsd kept no document of the print job"

n=$(pages "$LOGS/job-document.pdf")
[[ $n == 1 ]] || fail "the program sent a ${n:-unreadable}-page document, expected 1 page"
lacks=$(ticket_lacks "$LOGS/job-document.pdf" "$NAME" "$SEED_ID" "$ADMISSION" "$NEW_EXAM_TIME")
[[ -z $lacks ]] || fail "the document the program printed lacks:"$'\n'"$lacks"
ok "the program's print job is 1 page showing $NAME, $SEED_ID, $ADMISSION, $NEW_EXAM_TIME, room, seat, date and the rules"
pf_sent "$LOGS/job-document.pdf"

n=$(pages "$PDF")
[[ $n == 1 ]] || fail "the printed PDF has ${n:-no} pages, expected 1"
if [[ $CHECK_PRINTED_TEXT == 0 ]]; then
    ok "the printed PDF is 1 page (its text not checked: E2E_CHECK_PRINTED_TEXT=0)"
else
    lacks=$(ticket_lacks "$PDF" "$NAME" "$SEED_ID" "$ADMISSION" "$NEW_EXAM_TIME")
    if [[ -z $lacks ]]; then
        ok "the printed PDF is 1 page with the same text"
        pf_same_text "the printed PDF" "$LOGS/job-document.pdf" "$PDF"
    else
        fonts=$(pdffonts "$PDF" 2>/dev/null)
        # Name, "Type", "3", encoding, emb, sub, uni, object, generation.
        textless_type3=$(awk 'NR > 2 && $2 == "Type" && $3 == "3" && $(NF-2) == "no"' <<<"$fonts")
        if [[ $CHECK_PRINTED_TEXT == auto && -n $textless_type3 ]]; then
            printf '   warn: the printed PDF is 1 page, but Ghostscript made Type 3 glyphs without text of some of it;\n'
            printf '         pdftotext cannot read there (E2E_CHECK_PRINTED_TEXT=1 fails on this):\n'
            sed -n '/^(it reads/!s/^/           /p' <<<"$lacks"
        else
            fail "the PDF out of the print queue lacks what the program sent:"$'\n'"$lacks"$'\n'"fonts:"$'\n'"$fonts"
        fi
    fi
fi
[[ $PQ_MODE == cups-pdf ]] || ok "(no cups-pdf here: the printed PDF is the document sent, so it matches itself)"
pf_render_pdf "$PDF" "$LOGS/ticket.render"
pf_same_pages "the printed PDF" "$LOGS/job-document.pdf" "$LOGS/ticket.render"

step 5 "close the window through the window manager"
SHA_BEFORE=$(sha256sum "$REGISTER" | cut -d' ' -f1)
ok "register sha256 $SHA_BEFORE"
close_program
shot closed

step 6 "start again; look two candidates up from the keyboard alone"
start_program
register_has_seed_count || fail "the register holds $(register_count || true) records after a restart, expected $SEED_COUNT"
shot restarted
# Two more candidates of the register, with names of their own.
mapfile -t others < <(sqlite3 -readonly "$REGISTER" \
    "select cast(f2 as text) from records where f2 != CAST('$SEED_ID' AS BLOB)
     and f1 != (select f1 from records where f2 = CAST('$SEED_ID' AS BLOB)) group by f1 order by min(rowid) limit 2")
((${#others[@]} == 2)) || fail "the register has no two more candidates with names of their own"
FIRST_ID=${others[0]} SECOND_ID=${others[1]}
candidate "$SECOND_ID"
SECOND_NAME=$NAME SECOND_ADMISSION=$ADMISSION SECOND_EXAM_TIME=$EXAM_TIME
candidate "$FIRST_ID"
FIRST_NAME=$NAME
# No click: the window manager hands the new window the keyboard, and the
# window has put it into the search box.
wait_for "$WAIT" main_window_active || fail "the window manager did not make the new window active"
wait_for "$WAIT" has_focus 编辑框1 || fail "at start the search box has not the focus: $(explain 编辑框1 按钮1)"
ok "at start the search box has the focus"
xdotool type --delay 25 -- "$FIRST_ID"
xdotool key Return
wait_for "$WAIT" shows 编辑框_姓名 "$FIRST_NAME" \
    || fail "typed $FIRST_ID and Return without a click; the name box shows: $(explain 编辑框_姓名)"
ok "typed $FIRST_ID and Return without a click: the name box shows $FIRST_NAME"
wait_for "$WAIT" holds_selected 编辑框1 "$FIRST_ID" \
    || fail "after the lookup the search box should keep the focus, its whole text selected: $(explain 编辑框1)"
ok "the search box kept the focus, its whole text selected"
shot keyboard-first
xdotool type --delay 25 -- "$SECOND_ID"
xdotool key Return
wait_for "$WAIT" shows 编辑框_姓名 "$SECOND_NAME" 编辑框_身份证号码 "$SECOND_ID" \
    || fail "typed $SECOND_ID and Return; the boxes show: $(explain 编辑框1 编辑框_姓名 编辑框_身份证号码)"
wait_for "$WAIT" holds_selected 编辑框1 "$SECOND_ID" \
    || fail "after the second lookup the search box should hold $SECOND_ID, selected: $(explain 编辑框1)"
ok "the next ID typed replaced the first: $SECOND_ID found, $SECOND_NAME shown"
for name in 编辑框_姓名 编辑框_身份证号码 编辑框_准考证号 编辑框_考试时间 编辑框_其他事项; do
    [[ $(field "${A11Y_PATH[$name]}" 6) == "$(control_text "$name")" ]] \
        || fail "the tooltip of $name is \"$(field "${A11Y_PATH[$name]}" 6)\", its text \"$(control_text "$name")\""
done
ok "each result box's tooltip is its whole text"
# Tab goes from the search box to 查 找, 打印, then the result boxes.
for name in 按钮1 按钮_打印 编辑框_姓名; do
    xdotool key Tab
    wait_for "$WAIT" has_focus "$name" \
        || fail "Tab did not bring the focus to $name (${CONTROL_CAPTION[$name]}): $(explain 编辑框1 按钮1 按钮_打印 编辑框_姓名)"
done
ok "Tab: search box, 查 找, 打印, name box"
shot keyboard-second
# The ID box is narrower than an ID: its tooltip is there to show it whole.
xdotool mousemove --window "$MAIN_WINDOW" $((ID_BOX[0] + ID_BOX[2] / 2)) $((ID_BOX[1] + ID_BOX[3] / 2))
wait_for "$WAIT" tooltip_mapped || fail "no tooltip within ${WAIT}s over the ID box"
ok "a tooltip shows over the ID box"
shot id-tooltip
xdotool mousemove --window "$MAIN_WINDOW" $((WINDOW_W - 4)) $((WINDOW_H - 4))
wait_for "$WAIT" no_tooltip_mapped || fail "the tooltip was still up ${WAIT}s after the mouse left the ID box"

step 7 "print to a queue that rejects jobs"
cupsreject -r "$REJECT_REASON" "$PQ_QUEUE" || fail "cupsreject $PQ_QUEUE failed"
[[ $(lpstat -a "$PQ_QUEUE" 2>&1) == *"not accepting"* ]] || fail "queue $PQ_QUEUE still accepts: $(lpstat -a "$PQ_QUEUE" 2>&1)"
ok "$PQ_QUEUE rejects jobs: $REJECT_REASON"
pq_mark
jobs_before=$(job_count)
open_print_dialog
accept_print_dialog
expect_print_refused refused-print "$PQ_QUEUE" "$REJECT_REASON"
# The box came after the program was done with the job: nothing can still arrive.
[[ $(job_count) == "$jobs_before" ]] || fail "the rejecting queue holds a new job: $(lpstat -W all -o 2>&1)"
pq_printed_pdf && fail "a PDF came out of the rejecting queue: $PQ_PDF"
ok "no job, no PDF"
shows 编辑框1 "$SECOND_ID" 编辑框_姓名 "$SECOND_NAME" 编辑框_身份证号码 "$SECOND_ID" \
    编辑框_准考证号 "$SECOND_ADMISSION" 编辑框_考试时间 "$SECOND_EXAM_TIME" \
    || fail "the boxes changed: $(explain 编辑框1 编辑框_姓名 编辑框_身份证号码 编辑框_准考证号 编辑框_考试时间)"
ok "the boxes still show what they showed"

step 8 "the queue accepts again: print the same ticket"
cupsaccept "$PQ_QUEUE" || fail "cupsaccept $PQ_QUEUE failed"
today_before=$(date +%-Y-%-m-%-d)
open_print_dialog
accept_print_dialog
wait_printed ticket-after-refusal
today_after=$(date +%-Y-%-m-%-d)
pq_job_document "$LOGS/job-document-2.pdf" || fail "cupsd kept no document of the print job"
check_one_a4_page "$LOGS/job-document-2.pdf" "the document the program sent"
lacks=$(ticket_lacks "$LOGS/job-document-2.pdf" "$SECOND_NAME" "$SECOND_ID" "$SECOND_ADMISSION" "$SECOND_EXAM_TIME")
[[ -z $lacks ]] || fail "the document the program printed lacks:"$'\n'"$lacks"
check_one_a4_page "$PDF" "the printed PDF"
ok "the ticket of $SECOND_NAME, $SECOND_ID, one A4 page ($A4_POINTS pt): the refusal changed nothing"

step 9 "close; the register must be unchanged"
close_program
SHA_AFTER=$(sha256sum "$REGISTER" | cut -d' ' -f1)
[[ $SHA_AFTER == "$SHA_BEFORE" ]] || fail "the register changed: sha256 $SHA_BEFORE before, $SHA_AFTER after"
ok "register sha256 unchanged"

step 10 "a batch of three tickets from admission-register on both printers"
if [[ -z $REGISTER_TOOL ]]; then
    ok "skipped: no admission-register beside $1"
else
    BATCH_IDS=("$SEED_ID" "$FIRST_ID" "$SECOND_ID")
    today_before=$(date +%-Y-%-m-%-d)
    pq_mark
    # It needs no display: it must not find one.
    env -u DISPLAY "$REGISTER_TOOL" tickets "$REGISTER" --printer "$PQ_QUEUE" "${BATCH_IDS[@]}" \
        >"$LOGS/batch.log" 2>&1 || fail "admission-register tickets --printer $PQ_QUEUE failed: $(cat "$LOGS/batch.log")"
    wait_printed batch
    pq_job_document "$LOGS/batch-document.pdf" || fail "cupsd kept no document of the batch"
    today_after=$(date +%-Y-%-m-%-d)
    check_batch "$LOGS/batch-document.pdf" "the batch the program sent" "${BATCH_IDS[@]}"
    check_batch "$PDF" "the printed batch" "${BATCH_IDS[@]}"
    pf_sent "$LOGS/batch-document.pdf"
    pf_render_pdf "$PDF" "$LOGS/batch.render"
    pf_same_pages "the printed batch" "$LOGS/batch-document.pdf" "$LOGS/batch.render"
    [[ $CHECK_PRINTED_TEXT == 0 ]] || pf_same_text "the printed batch" "$LOGS/batch-document.pdf" "$PDF"

    pq_root rm -f -- "$PS_OUT"
    ps_jobs=$(pq_finished_jobs "$PS_QUEUE")
    env -u DISPLAY "$REGISTER_TOOL" tickets "$REGISTER" --printer "$PS_QUEUE" "${BATCH_IDS[@]}" \
        >"$LOGS/batch-ps.log" 2>&1 || fail "admission-register tickets --printer $PS_QUEUE failed: $(cat "$LOGS/batch-ps.log")"
    wait_ps_printed batch $((ps_jobs + 1))
    pq_job_document "$LOGS/batch-document-ps.pdf" || fail "cupsd kept no document of the batch"
    n=$(pages "$LOGS/batch-document-ps.pdf")
    [[ $n == 3 ]] || fail "the batch sent to $PS_QUEUE has ${n:-no} pages, expected 3"
    pf_sent "$LOGS/batch-document-ps.pdf"
    pf_render_ps "$PS" "$LOGS/batch-ps.render"
    pf_same_pages "the batch $PS_QUEUE was sent" "$LOGS/batch-document-ps.pdf" "$LOGS/batch-ps.render"
fi

step 11 "print the ticket on a PostScript printer"
start_program LPDEST="$PS_QUEUE" PRINTER="$PS_QUEUE"
wait_for "$WAIT" main_window_active || fail "the window manager did not make the new window active"
xdotool type --delay 25 -- "$SECOND_ID"
xdotool key Return
wait_for "$WAIT" shows 编辑框_姓名 "$SECOND_NAME" || fail "typed $SECOND_ID and Return: $(explain 编辑框1 编辑框_姓名)"
pq_root rm -f -- "$PS_OUT"
ps_jobs=$(pq_finished_jobs "$PS_QUEUE")
open_print_dialog
accept_print_dialog
wait_ps_printed ticket $((ps_jobs + 1))
pq_job_document "$LOGS/job-document-ps.pdf" || fail "cupsd kept no document of the print job"
check_one_a4_page "$LOGS/job-document-ps.pdf" "the document the program sent to $PS_QUEUE"
pf_sent "$LOGS/job-document-ps.pdf"
pf_render_ps "$PS" "$LOGS/ticket-ps.render"
pf_same_pages "what $PS_QUEUE was sent" "$LOGS/job-document-ps.pdf" "$LOGS/ticket-ps.render"
close_program

step 12 "print on a queue whose paper is Letter"
start_program LPDEST="$LETTER_QUEUE" PRINTER="$LETTER_QUEUE"
wait_for "$WAIT" main_window_active || fail "the window manager did not make the new window active"
xdotool type --delay 25 -- "$SECOND_ID"
xdotool key Return
wait_for "$WAIT" shows 编辑框_姓名 "$SECOND_NAME" || fail "typed $SECOND_ID and Return: $(explain 编辑框1 编辑框_姓名)"
letter_jobs_before=$(lpstat -W all -o "$LETTER_QUEUE" 2>/dev/null | wc -l)
pq_mark
open_print_dialog
shot letter-print-dialog
accept_print_dialog
wait_printed ticket-on-letter-queue
(($(lpstat -W all -o "$LETTER_QUEUE" 2>/dev/null | wc -l) == letter_jobs_before + 1)) \
    || fail "the job did not go to $LETTER_QUEUE: $(lpstat -W all -o 2>&1)"
pq_job_document "$LOGS/job-document-letter.pdf" || fail "cupsd kept no document of the print job"
check_one_a4_page "$LOGS/job-document-letter.pdf" "the document the program sent to $LETTER_QUEUE"
check_one_a4_page "$PDF" "the PDF out of $LETTER_QUEUE"
ok "printed through $LETTER_QUEUE: one A4 page ($A4_POINTS pt), sent and printed"

step 13 "the print system stops while the dialog is open"
open_print_dialog
pq_stop
ok "cupsd stopped"
accept_print_dialog
expect_print_refused print-system-gone 打印系统没有响应

step 14 "no print system: the dialog offers a PDF file"
touch "$LOGS/before-pdf-file"
open_print_dialog
shot print-to-file-dialog
accept_print_dialog
# The dialog proposes a file in HOME, or in the working folder when that is in HOME.
pdf_file_written() {
    PDF=$(find "$HOME" "$RUN" -name '*.pdf' -newer "$LOGS/before-pdf-file" -print -quit 2>/dev/null)
    [[ -n $PDF ]] && pdfinfo "$PDF" >/dev/null 2>&1
}
wait_for "$PRINT_WAIT" pdf_file_written || fail "no PDF file written within ${PRINT_WAIT}s of accepting the dialog"
cp -- "$PDF" "$SHOTS/ticket-to-file.pdf"
ok "written: $PDF (copied to $SHOTS/ticket-to-file.pdf)"
check_one_a4_page "$PDF" "the PDF file"
lacks=$(ticket_lacks "$PDF" "$SECOND_NAME" "$SECOND_ID" "$SECOND_ADMISSION" "$SECOND_EXAM_TIME")
[[ -z $lacks ]] || fail "the PDF file lacks:"$'\n'"$lacks"
# The window answers a screen reader only between events: once it does, the
# print is over, and a box it said anything in would be shown.
read_window || fail "the window cannot be read after printing to a file"
[[ -z $(alert_text) ]] || fail "after printing to a file the window says: $(alert_text)"
other_window_mapped && fail "a window besides the main one is up after printing to a file"
ok "the ticket of $SECOND_NAME on one A4 page, and nothing said"

step 15 "close; the register must be unchanged"
close_program
SHA_AFTER=$(sha256sum "$REGISTER" | cut -d' ' -f1)
[[ $SHA_AFTER == "$SHA_BEFORE" ]] || fail "the register changed: sha256 $SHA_BEFORE before, $SHA_AFTER after"
ok "register sha256 unchanged"
