#!/usr/bin/env bash
# Uses admission-ticket the way a person at the desk does: starts it, looks a
# candidate up, tries to save an edit, prints the ticket on a (PDF) printer and
# closes the window, all on a private X display and a private CUPS scheduler.
#
#   tests/e2e/run_e2e.sh BINARY WORKROOT
#
# WORKROOT is this harness's own folder: run/, shots/, logs/, cups/, x/ and
# home/ under it are emptied at the start. Exit 0 when every step passed,
# 1 with the failing step's message, 77 when cupsd cannot be started as root.
#
# The program runs in WORKROOT/run with DISPLAY, QT_QPA_PLATFORM=xcb,
# CUPS_SERVER, CUPS_SERVERROOT, LPDEST, PRINTER, HOME and XDG_* pointing at
# the harness's own X server, scheduler and folders, and LC_ALL=C.UTF-8.
# E2E_SEED_ID picks another candidate; E2E_CHECK_PRINTED_TEXT is below.
set -euo pipefail

# --- what the scenario uses -------------------------------------------------
# The candidate to look up; any ID of the seeded register will do.
SEED_ID=${E2E_SEED_ID:-310115198104115726}
NEW_EXAM_TIME="20260105 09:00-11:00"
WINDOW_TITLE="准考证打印"
REGISTER="例子.edb"
SEED_COUNT=41
WINDOW_W=310 WINDOW_H=381

# Controls as x y w h in the main window's client area. Qt draws them, so
# they are not X windows and can only be reached by position.
SEARCH_BOX=(80 32 120 24)
FIND_BUTTON=(216 8 80 24)
PRINT_BUTTON=(216 47 80 24)
GROUP_BOX=(24 88)        # children below are relative to the group box
NAME_BOX=(88 24 82 24)
EXAM_TIME_BOX=(88 124 144 24)
SAVE_BUTTON=(64 191 120 32)

WAIT=20          # seconds for a window to appear or go, a file to show up
PRINT_WAIT=90    # seconds from accepting the print dialog to a finished PDF
EXIT_WAIT=10     # seconds the program may take to exit after its window is closed

# The ticket's text is checked both in the document the program sent to the
# queue and in the PDF that comes out of cups-pdf. The program draws its glyphs
# as outlines over the text so that this survives: with plain embedded fonts,
# pdftocairo gives the PostScript subsets of one face the same FontName and
# Ghostscript's pdfwrite turns all but the first into Type 3 glyphs with no
# ToUnicode, so pdftotext reads nothing there.
# 1 (default): any text missing from the printed PDF fails; auto: only warn
# when exactly that happened; 0: only its page count is checked.
CHECK_PRINTED_TEXT=${E2E_CHECK_PRINTED_TEXT:-1}

# --- arguments and environment ----------------------------------------------
if [[ $# -ne 2 ]]; then
    echo "usage: $0 BINARY WORKROOT" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
    echo "skipped: needs root for cupsd"
    exit 77
fi

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
BINARY=$(realpath -e -- "$1") || { echo "FAIL: no program at $1" >&2; exit 1; }
[[ -x $BINARY ]] || { echo "FAIL: $BINARY is not executable" >&2; exit 1; }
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
for tool in Xvfb openbox xdotool xwininfo xdpyinfo wmctrl import convert cupsd lpadmin lpstat \
            pdfinfo pdftotext sqlite3 xxd iconv sha256sum unshare runuser /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[[ -f /usr/lib/cups/backend/cups-pdf ]] || missing+=(cups-pdf)
if ((${#missing[@]})); then
    echo "FAIL: missing ${missing[*]}; apt-get install xvfb openbox xdotool x11-utils wmctrl" \
         "imagemagick cups printer-driver-cups-pdf poppler-utils sqlite3 xxd" >&2
    exit 1
fi

# One UTF-8 locale for the program and for every tool that reads its texts.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_STYLE_OVERRIDE

RUN=$WORKROOT/run SHOTS=$WORKROOT/shots LOGS=$WORKROOT/logs
rm -rf -- "$RUN" "$SHOTS" "$LOGS" "${WORKROOT:?}/cups" "${WORKROOT:?}/x" "${WORKROOT:?}/home"
mkdir -p -- "$RUN" "$SHOTS" "$LOGS" "$WORKROOT/home" "$WORKROOT/home/xdg"
chmod 0700 "$WORKROOT/home/xdg"
# Filters run as lp and have to get through WORKROOT to the spool.
chmod o+x "$WORKROOT"
# The program's settings, caches and lpoptions stay in the harness's folder.
export HOME=$WORKROOT/home XDG_RUNTIME_DIR=$WORKROOT/home/xdg
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share

# shellcheck source=x_session.sh
source "$HERE/x_session.sh"
# shellcheck source=print_queue.sh
source "$HERE/print_queue.sh"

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

# A mapped window of the program other than the main one: a dialog.
other_window_mapped() {
    local w
    for w in $(app_windows); do
        if [[ $w != "$MAIN_WINDOW" ]]; then
            FOUND_WINDOW=$w
            return 0
        fi
    done
    return 1
}

window_gone() { ! is_viewable "$1"; }

activate() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 \
        || fail "window $1 could not be given the focus"
}

# click_at WINDOW X0 Y0 X Y W H: clicks the middle of the control at (X, Y, W, H)
# inside a parent whose origin is (X0, Y0) in the window's client area.
click_at() {
    local win=$1 x=$(($2 + $4 + $6 / 2)) y=$(($3 + $5 + $7 / 2))
    xdotool mousemove --window "$win" "$x" "$y" click 1
}

# How many colours the inside of an edit box shows: 1 while it is empty.
box_colours() {
    local win=$1 x=$(($2 + $4 + 4)) y=$(($3 + $5 + 4)) w=$(($6 - 8)) h=$(($7 - 8))
    local n
    n=$(import -display "$DISPLAY" -window "$win" png:- 2>/dev/null \
        | convert png:- -crop "${w}x${h}+${x}+${y}" +repage -format '%k' info: 2>/dev/null) || true
    [[ $n =~ ^[0-9]+$ ]] && echo "$n" || echo 0
}

register_count() {
    sqlite3 -readonly "$REGISTER" 'select count(*) from records' 2>/dev/null
}
register_has_seed_count() { [[ $(register_count) == "$SEED_COUNT" ]]; }

start_program() {
    APP_RUN=$((APP_RUN + 1))
    QT_QPA_PLATFORM=xcb "$BINARY" >"$LOGS/program-$APP_RUN.log" 2>&1 &
    APP_PID=$!
    ok "started $BINARY as pid $APP_PID in $PWD"
    wait_for "$WAIT" main_window_mapped || fail "no window titled \"$WINDOW_TITLE\" mapped within ${WAIT}s"
    MAIN_WINDOW=$FOUND_WINDOW
    ok "window $MAIN_WINDOW \"$WINDOW_TITLE\" is mapped"
    local info w h
    info=$(xwininfo -id "$MAIN_WINDOW")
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

# The register keeps its texts as GBK bytes; sqlite3 hands them out as hex.
gbk() { xxd -r -p <<<"$1" | iconv -f GB18030 -t UTF-8; }

# ticket_lacks PDF: prints what of the ticket pdftotext cannot find in PDF.
# Compares after NFKC and without any white space, so full-width colons and
# digits and the layout's line breaks are the ticket's own business. Fonts
# that share one glyph between a radical and its ideograph make pdftotext
# give back the radical (车 as ⻋); NFKC folds only the Kangxi block of them.
ticket_lacks() {
    pdftotext -enc UTF-8 "$1" "$1.txt" 2>"$1.pdftotext.log" \
        || { echo "pdftotext could not read $1"; return 0; }
    /usr/bin/python3 - "$1.txt" "$today_before" "$today_after" \
        "$NAME" "$SEED_ID" "$ADMISSION" "$NEW_EXAM_TIME" \
        "考场号码：${ADMISSION:5:2}" "座位号码：${ADMISSION: -2}" \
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

# --- the scenario ---------------------------------------------------------------
step 0 "private X display and print queue"
xs_start "$WORKROOT/x" || fail "the X display did not start"
pq_start "$WORKROOT/cups" || fail "the print queue did not start"
ok "DISPLAY=$DISPLAY CUPS_SERVER=$CUPS_SERVER LPDEST=$LPDEST (output: $PQ_MODE)"
cd -- "$RUN"

step 1 "start the program in an empty folder"
start_program
wait_for "$WAIT" test -f "$REGISTER" || fail "\"$REGISTER\" did not appear in $RUN within ${WAIT}s"
ok "\"$REGISTER\" was created"
wait_for "$WAIT" register_has_seed_count \
    || fail "\"$REGISTER\" should hold $SEED_COUNT records; count is '$(register_count || true)' after ${WAIT}s"
ok "the register holds $SEED_COUNT records"
shot started

step 2 "look up candidate $SEED_ID"
row=$(sqlite3 -readonly "$REGISTER" \
    "select hex(f1), hex(f3), hex(f4) from records where f2 = CAST('$SEED_ID' AS BLOB)") \
    || fail "sqlite3 could not read \"$REGISTER\""
[[ -n $row ]] || fail "no record with ID $SEED_ID in the register; set E2E_SEED_ID to a seeded ID"
NAME=$(gbk "${row%%|*}")
rest=${row#*|}
ADMISSION=$(gbk "${rest%%|*}")
OLD_EXAM_TIME=$(gbk "${rest#*|}")
ok "register says: $NAME, $ADMISSION, $OLD_EXAM_TIME"
[[ $ADMISSION =~ ^[A-Z]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "admission number \"$ADMISSION\" is not of the form ABCD-02-16"
activate "$MAIN_WINDOW"
# The save button must not react before anything was looked up or edited.
click_at "$MAIN_WINDOW" "${GROUP_BOX[@]}" "${SAVE_BUTTON[@]}"
# Nothing to wait for when nothing happens: give a dialog a second to show.
sleep 1
other_window_mapped && fail "clicking the disabled \"保存修改\" opened a window"
ok "\"保存修改\" does nothing before a lookup"
empty_colours=$(box_colours "$MAIN_WINDOW" "${GROUP_BOX[@]}" "${NAME_BOX[@]}")
click_at "$MAIN_WINDOW" 0 0 "${SEARCH_BOX[@]}"
xdotool type --delay 25 -- "  $SEED_ID  "
shot typed-id
click_at "$MAIN_WINDOW" 0 0 "${FIND_BUTTON[@]}"
name_shown() { (($(box_colours "$MAIN_WINDOW" "${GROUP_BOX[@]}" "${NAME_BOX[@]}") > empty_colours + 2)); }
wait_for "$WAIT" name_shown || fail "the name box stayed empty ${WAIT}s after \"查 找\""
ok "the name box shows text"
shot looked-up

step 3 "edit the exam time and try to save it"
click_at "$MAIN_WINDOW" "${GROUP_BOX[@]}" "${EXAM_TIME_BOX[@]}"
xdotool key ctrl+a
xdotool type --delay 25 -- "$NEW_EXAM_TIME"
shot edited
click_at "$MAIN_WINDOW" "${GROUP_BOX[@]}" "${SAVE_BUTTON[@]}"
wait_for "$WAIT" other_window_mapped || fail "no message box within ${WAIT}s of clicking \"保存修改\""
MESSAGE_BOX=$FOUND_WINDOW
ok "message box $MESSAGE_BOX is up"
shot message-box
activate "$MESSAGE_BOX"
xdotool key Return
wait_for "$WAIT" window_gone "$MESSAGE_BOX" || fail "the message box was still up ${WAIT}s after Return"
ok "the message box is gone"
is_viewable "$MAIN_WINDOW" || fail "the main window went away with the message box"

step 4 "print the ticket"
today_before=$(date +%-Y-%-m-%-d)
activate "$MAIN_WINDOW"
click_at "$MAIN_WINDOW" 0 0 "${PRINT_BUTTON[@]}"
wait_for "$WAIT" other_window_mapped || fail "no print dialog within ${WAIT}s of clicking \"打印\""
PRINT_DIALOG=$FOUND_WINDOW
ok "print dialog $PRINT_DIALOG is up"
shot print-dialog
activate "$PRINT_DIALOG"
xdotool key Return
wait_for "$WAIT" window_gone "$PRINT_DIALOG" || fail "the print dialog was still up ${WAIT}s after Return"
ok "the print dialog accepted"
if ! wait_for "$PRINT_WAIT" pq_printed_pdf; then
    pq_diagnose
    fail "no printed PDF arrived within ${PRINT_WAIT}s"
fi
PDF=$PQ_PDF
cp -- "$PDF" "$SHOTS/ticket.pdf"
ok "printed: $PDF (copied to $SHOTS/ticket.pdf)"
shot printed
today_after=$(date +%-Y-%-m-%-d)
pq_job_document "$LOGS/job-document.pdf" || fail "cupsd kept no document of the print job"

n=$(pages "$LOGS/job-document.pdf")
[[ $n == 1 ]] || fail "the program sent a ${n:-unreadable}-page document, expected 1 page"
lacks=$(ticket_lacks "$LOGS/job-document.pdf")
[[ -z $lacks ]] || fail "the document the program printed lacks:"$'\n'"$lacks"
ok "the program's print job is 1 page showing $NAME, $SEED_ID, $ADMISSION, $NEW_EXAM_TIME, room, seat, date and the rules"

n=$(pages "$PDF")
[[ $n == 1 ]] || fail "the printed PDF has ${n:-no} pages, expected 1"
if [[ $CHECK_PRINTED_TEXT == 0 ]]; then
    ok "the printed PDF is 1 page (its text not checked: E2E_CHECK_PRINTED_TEXT=0)"
else
    lacks=$(ticket_lacks "$PDF")
    if [[ -z $lacks ]]; then
        ok "the printed PDF is 1 page with the same text"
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

step 5 "close the window through the window manager"
SHA_BEFORE=$(sha256sum "$REGISTER" | cut -d' ' -f1)
ok "register sha256 $SHA_BEFORE"
close_program
shot closed

step 6 "start and close again; the register must be unchanged"
start_program
register_has_seed_count || fail "the register holds $(register_count || true) records after a restart, expected $SEED_COUNT"
shot restarted
close_program
SHA_AFTER=$(sha256sum "$REGISTER" | cut -d' ' -f1)
[[ $SHA_AFTER == "$SHA_BEFORE" ]] || fail "the register changed: sha256 $SHA_BEFORE before, $SHA_AFTER after"
ok "register sha256 unchanged"
