#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release into build-bench/,
# runs them all and prints one table of figures against their floors.
#   BENCH_RUNS=N         process runs of each window program (default 15)
#   BENCH_REPETITIONS=N  repetitions of each in-process case (default 9)
#   BENCH_BATCH_RUNS=N   rounds of the command-line figures (default 5)
#   BENCH_PHOTO_RUNS=N   rounds of the photo figures (default 3; about 25 s each)
#   BENCH_ONLY=window    only the window's process figures (start-up, printing)
# As root, with CUPS and cups-pdf installed, the window also prints to a
# cups-pdf queue of a private scheduler (tests/support/private_cupsd.sh),
# started for the run and stopped after it; else that figure is skipped.
# The million-record store (build-bench/store-1m.edb), the candidate sheets
# (build-bench/candidates-*), the photos (build-bench/photos-1000/) and the
# registers made from them (build-bench/imported-1m.edb, its copy with photos
# build-bench/imported-1m-photos-1000.edb,
# build-bench/tickets-*.edb) are made once and reused; delete them to make
# them again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

BENCH_DIR="$ROOT_DIR/build-bench"
# sqlite3: the shell, whose .import is the floor of the CSV import;
# poppler-utils: pdfimages, which lists the photos in the tickets' PDF.
BENCH_PACKAGES=(libbenchmark-dev sqlite3 poppler-utils)

started=$SECONDS
install_packages "${RUN_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build_program "$BENCH_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DADMISSION_TICKET_BENCH=ON

driver_options=()
[ "${BENCH_ONLY:-}" = window ] && driver_options+=(--only=window)
# The scheduler's folder lies under /tmp: its filters run as lp, who must
# reach it, and its socket's path must be short.
cups_dir=$(mktemp -d /tmp/admission-bench-cups.XXXXXX)
stop_cups() {
  "$ROOT_DIR/tests/support/private_cupsd.sh" stop "$cups_dir" || true
  rm -rf -- "$cups_dir"
}
trap stop_cups EXIT
if cups=$("$ROOT_DIR/tests/support/private_cupsd.sh" start "$cups_dir" 2>"$cups_dir.log"); then
  while IFS='=' read -r key value; do
    case $key in
      CUPS_SERVER | CUPS_SERVERROOT) export "$key=$value" ;;
      QUEUE) queue=$value ;;
    esac
  done <<<"$cups"
  # The queue is the scheduler's default, and the print dialog's.
  export LPDEST=$queue PRINTER=$queue
  driver_options+=(--queue="$queue")
else
  echo "No private cups-pdf queue: the queue's figure is skipped ($(tail -n 1 "$cups_dir.log"))"
fi
rm -f -- "$cups_dir.log"
"$BENCH_DIR/bench/bench_driver" --store="$BENCH_DIR/store-1m.edb" \
  --runs="${BENCH_RUNS:-15}" --repetitions="${BENCH_REPETITIONS:-9}" \
  --batch-runs="${BENCH_BATCH_RUNS:-5}" --photo-runs="${BENCH_PHOTO_RUNS:-3}" "${driver_options[@]}"
echo "bench.sh took $((SECONDS - started)) s"
