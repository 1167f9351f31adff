#!/usr/bin/env bash
# A private CUPS scheduler with one cups-pdf queue, for tests that are not
# shell scripts: the scheduler of the desktop end-to-end test, started and
# stopped from outside.
#
#   private_cupsd.sh start DIR   prints KEY=VALUE lines, one each:
#       CUPS_SERVER CUPS_SERVERROOT  what libcups needs to reach it
#       QUEUE                        its cups-pdf queue, also the default
#       PPD                          that queue's PPD, for further queues
#       MODE OUTPUT                  cups-pdf: printed PDFs appear in OUTPUT;
#                                    spool: the queue prints to /dev/null and
#                                    each job's document stays in SPOOL
#       SPOOL
#   private_cupsd.sh stop DIR    stops the scheduler started in DIR
#
# Exit status 77 when the scheduler cannot be run here (not root and no
# password-less sudo, or CUPS / cups-pdf not installed), 1 on other failures.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
dir=$2

case $1 in
start)
    if [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
        echo "cupsd needs root" >&2; exit 77
    fi
    for tool in cupsd lpadmin lpstat unshare runuser; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 77; }
    done
    [[ -f /usr/lib/cups/backend/cups-pdf ]] || { echo "cups-pdf is not installed" >&2; exit 77; }
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
    # shellcheck source-path=SCRIPTDIR source=../e2e/print_queue.sh
    source "$here/../e2e/print_queue.sh"
    mkdir -p -- "$dir"
    dir=$(cd -- "$dir" && pwd -P)
    pq_start "$dir" || exit 1
    echo "$PQ_PID" >"$dir/cupsd.pid"
    printf '%s=%s\n' CUPS_SERVER "$CUPS_SERVER" CUPS_SERVERROOT "$CUPS_SERVERROOT" \
        QUEUE "$PQ_QUEUE" PPD "$PQ_PPD" MODE "$PQ_MODE" OUTPUT "$PQ_OUT" SPOOL "$dir/spool"
    ;;
stop)
    [[ -f $dir/cupsd.pid ]] || exit 0
    pid=$(<"$dir/cupsd.pid")
    as_root=()
    [[ $(id -u) -eq 0 ]] || as_root=(sudo -n)
    "${as_root[@]}" kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        "${as_root[@]}" kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f -- "$dir/cupsd.pid"
    ;;
*)
    usage
    ;;
esac
