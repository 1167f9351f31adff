#!/usr/bin/env bash
# Uses admission-checkin the way a door does on the exam morning: on a private
# X display, scans typed by xdotool at a scanner's speed (2 ms a key): an ID
# number, an admission number, a reader's line of several fields with tabs,
# noise, two scans back to back; undo with Ctrl+Z; and a window killed with
# SIGKILL right after a green card, whose arrival is still in the arrivals
# file afterwards; then the chief's overview (--overview), its rooms and doors,
# following an arrival that admission-register arrive records. What the
# windows show is read as a screen reader reads it (AT-SPI, window_text.py).
#
#   tests/e2e/run_checkin_e2e.sh CHECKIN_BINARY REGISTER_TOOL WORKROOT
#
# WORKROOT is this harness's own folder: run/, logs/, x/ and home/ under it are
# emptied at the start. Exit 0 when every step passed, 1 with the failing
# step's message.
set -euo pipefail

WAIT=20  # seconds for a window to appear or a card to change

if [[ $# -ne 3 ]]; then
    echo "usage: $0 CHECKIN_BINARY REGISTER_TOOL WORKROOT" >&2
    exit 2
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
BINARY=$(realpath -e -- "$1") || { echo "FAIL: no program at $1" >&2; exit 1; }
REGISTER_TOOL=$(realpath -e -- "$2") || { echo "FAIL: no admission-register at $2" >&2; exit 1; }
mkdir -p -- "$3"
WORKROOT=$(cd -- "$3" && pwd -P)

missing=()
for tool in Xvfb openbox xdotool xdpyinfo wmctrl import dbus-daemon dbus-send /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=(at-spi-bus-launcher)
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || missing+=(Atspi-for-python)
if ((${#missing[@]})); then
    echo "FAIL: missing ${missing[*]}; apt-get install xvfb openbox xdotool x11-utils wmctrl" \
         "imagemagick dbus at-spi2-core python3-gi gir1.2-atspi-2.0" >&2
    exit 1
fi

export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR QT_STYLE_OVERRIDE
RUN=$WORKROOT/run LOGS=$WORKROOT/logs
rm -rf -- "$RUN" "$LOGS" "${WORKROOT:?}/x" "${WORKROOT:?}/home"
mkdir -p -- "$RUN" "$LOGS" "$WORKROOT/home/xdg"
chmod 0700 "$WORKROOT/home/xdg"
export HOME=$WORKROOT/home XDG_RUNTIME_DIR=$WORKROOT/home/xdg
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share

# shellcheck source=x_session.sh
source "$HERE/x_session.sh"

APP_PID=
STEP=
STARTED=$SECONDS
fail() {
    echo "FAIL: ${STEP:+$STEP: }$*" >&2
    [[ -n ${XS_DISPLAY:-} ]] && xs_shot "$LOGS/failure.png"
    [[ -n ${WINDOW_TEXT:-} ]] && printf '%s\n' "$WINDOW_TEXT" >"$LOGS/window-text.txt"
    exit 1
}
cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    if [[ -n $APP_PID ]] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -KILL "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    xs_stop
    ((rc == 0)) && printf '\nPASS: all steps passed in %ds\n' $((SECONDS - STARTED))
    exit "$rc"
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM
step() { STEP=$1; printf '== %s\n' "$1"; }

# --- the register ------------------------------------------------------------
check_character() {
    local digits=$1 sum=0 i
    local -a weights=(7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2)
    for ((i = 0; i < 17; i++)); do sum=$((sum + ${digits:i:1} * weights[i])); done
    local codes=10X98765432
    printf '%s%s' "$digits" "${codes:sum % 11:1}"
}
ZHANG=$(check_character 11010519900307123)
LI=$(check_character 31011519851111456)
WANG=$(check_character 44030119790505780)
MORNING="2026-06-07 09:00-11:00"
{
    echo "姓名,身份证号码,准考证号,考试时间,其他事项"
    echo "张伟,$ZHANG,KSZX-01-01,$MORNING,"
    echo "李娜,$LI,KSZX-01-02,$MORNING,"
    echo "王芳,$WANG,KSZX-05-03,$MORNING,"
} >"$RUN/名单.csv"
(cd "$RUN" && "$REGISTER_TOOL" import 名单.csv) >"$LOGS/import.log" 2>&1 \
    || fail "the register could not be imported: $(cat "$LOGS/import.log")"

# --- the window --------------------------------------------------------------
xs_start "$WORKROOT/x" || fail "the X display did not start"
TITLE="考场签到 — 1号门"
start_window() {
    (cd "$RUN" && exec env QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$BINARY" 例子.edb --door 1号门 --room 01) >>"$LOGS/checkin.log" 2>&1 &
    APP_PID=$!
    wait_for "$WAIT" window_read || fail "a screen reader cannot read the window: $(cat "$LOGS/window_text.err")"
}

app_alive() {
    local state
    state=$(ps -o stat= -p "$APP_PID" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    while ! "$@"; do
        app_alive || fail "the program exited before the step was done (waiting on: $*)"
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# WINDOW_TEXT: window_text.py's lines for the program's window.
WINDOW_TEXT=
read_window() {
    WINDOW_TEXT=$(timeout 10 "$HERE/window_text.py" "$APP_PID" "$TITLE" 2>"$LOGS/window_text.err") || return 1
    [[ -n $WINDOW_TEXT ]]
}
window_read() { read_window && [[ -n $(shown 扫描框 text) ]] || [[ -n $(line_of 扫描框) ]]; }
# line_of NAME: the screen reader's line for the widget named NAME.
line_of() { awk -F'\t' -v name="$1" '$4 == name { print; exit }' <<<"$WINDOW_TEXT"; }
# shown NAME [text]: what the widget shows: its description, or its text.
shown() {
    local column=6
    [[ ${2:-} == text ]] && column=5
    line_of "$1" | awk -F'\t' -v c="$column" '{ print $c }'
}
# card_says VERDICT NAME: the card shows that verdict for that name.
card_says() {
    read_window || return 1
    [[ $(shown 卡片_结论) == "$1" && $(shown 卡片_姓名) == "$2" ]]
}
expect_card() {
    wait_for "$WAIT" card_says "$1" "$2" \
        || fail "the card shows \"$(shown 卡片_结论)\" for \"$(shown 卡片_姓名)\", not \"$1\" for \"$2\""
    [[ -z $(shown 扫描框 text) ]] || fail "the input still holds \"$(shown 扫描框 text)\""
    local id
    for id in "$ZHANG" "$LI" "$WANG"; do
        ! grep -q -- "$id" <<<"$WINDOW_TEXT" || fail "a whole ID number is readable on the window"
    done
}
# scan TEXT: typed as a scanner types, then its Enter (xdotool types a line
# break as Linefeed, which is no Enter key).
scan() { xdotool type --delay 2 -- "$1"; xdotool key --delay 2 Return; }

step "the window starts with the focus in the input"
start_window
MAIN_WINDOW=$(xdotool search --onlyvisible --pid "$APP_PID" --name "^${TITLE}\$" | head -n 1)
[[ -n $MAIN_WINDOW ]] || fail "no window titled $TITLE"
timeout 10 xdotool windowactivate --sync "$MAIN_WINDOW" >/dev/null 2>&1 || true
focused_input() { read_window && [[ $(line_of 扫描框 | cut -f3) == *focused* ]]; }
wait_for "$WAIT" focused_input || fail "the input does not have the focus"
[[ $(shown 计数_应到) == 2 && $(shown 计数_已到) == 0 ]] \
    || fail "the counts say $(shown 计数_已到) of $(shown 计数_应到), not 0 of 2"

step "an ID number passes"
scan "$ZHANG"
expect_card 通过 张伟
[[ $(shown 卡片_照片) == 无照片 && $(shown 卡片_考场) == 01 ]] || fail "the card's photo or room is wrong"

step "a reader's line with tabs names the candidate in it"
scan "WANG"$'\t'"F"$'\t'"$WANG"$'\t'"BEIJING"
expect_card 考场不符 王芳
[[ $(shown 卡片_说明) == "请到 05 考场" ]] || fail "the note says \"$(shown 卡片_说明)\""
focused_input || fail "the Tab moved the focus out of the input"

step "noise is nobody, its digits masked"
scan "Q$ZHANG"
expect_card 不是本考点考生 ""
[[ $(shown 卡片_说明) == *"********"* ]] || fail "the note says \"$(shown 卡片_说明)\""

step "two scans back to back, an admission number first, are both taken in order"
scan KSZX-01-02
scan "$ZHANG"
expect_card 已签到 张伟
[[ $(shown 卡片_说明) == "已于 "*" 在 1号门 签到" ]] || fail "the note says \"$(shown 卡片_说明)\""
[[ $(shown 计数_已到) == 2 ]] || fail "the count says $(shown 计数_已到) arrived, not 2: the first scan was lost"

step "Ctrl+Z voids the latest arrival: the first of the two scans"
xdotool key ctrl+z
expect_card 已撤销 李娜
[[ $(shown 计数_已到) == 1 ]] || fail "the count says $(shown 计数_已到) arrived after the undo, not 1"

step "killed right after a green card, the window keeps the arrival"
scan "$LI"
expect_card 通过 李娜
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
(cd "$RUN" && "$REGISTER_TOOL" absent 例子.edb -o 缺考.csv) >"$LOGS/absent.log" 2>&1 \
    || fail "absent failed: $(cat "$LOGS/absent.log")"
absent=$(cat "$RUN/缺考.csv")
grep -q 王芳 <<<"$absent" || fail "王芳, who never arrived, is not on the absent list"
! grep -q -e 李娜 -e 张伟 <<<"$absent" || fail "an arrival was lost: $absent"

step "started again, the door remembers"
start_window
scan "$LI"
expect_card 已签到 李娜

step "the chief's overview reads each room and door, and follows a new arrival"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
TITLE="签到总览 — 例子.edb"
(cd "$RUN" && exec env QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$BINARY" --overview 例子.edb) >>"$LOGS/overview.log" 2>&1 &
APP_PID=$!
rooms_say() { read_window && [[ $(shown 总览_考场) == *"$1"* ]]; }
wait_for "$WAIT" rooms_say "考场 01，应到 2，实到 2，缺考 0" \
    || fail "the rooms read \"$(shown 总览_考场)\"; $(cat "$LOGS/window_text.err")"
[[ $(shown 总览_门) == *"门 1号门，"* ]] || fail "the doors read \"$(shown 总览_门)\""
[[ -n $(line_of 总览_冲突) && -n $(line_of 总览_图) ]] || fail "no list of conflicts, or no chart, for a screen reader"
[[ $(shown 按钮_打印缺考) == "打印缺考名单…" ]] || fail "the print button reads \"$(shown 按钮_打印缺考)\""
(cd "$RUN" && "$REGISTER_TOOL" arrive 例子.edb "$WANG" --door 2号门) >"$LOGS/arrive.log" 2>&1 \
    || fail "arrive failed: $(cat "$LOGS/arrive.log")"
wait_for "$WAIT" rooms_say "考场 05，应到 1，实到 1，缺考 0" \
    || fail "the new arrival was not followed: the rooms read \"$(shown 总览_考场)\""
[[ $(shown 总览_门) == *"门 2号门，"* ]] || fail "the doors read \"$(shown 总览_门)\""
