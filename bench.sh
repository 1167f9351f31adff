#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release into build-bench/,
# runs them all and prints one table of figures against their floors.
#   BENCH_RUNS=N         process runs of each window program (default 15)
#   BENCH_REPETITIONS=N  repetitions of each in-process case (default 9)
#   BENCH_BATCH_RUNS=N   rounds of the command-line figures (default 5)
#   BENCH_PHOTO_RUNS=N   rounds of the photo figures (default 3; about 25 s each)
#   BENCH_ONLY=window    only the window's process figures (start-up, printing)
#   BENCH_ONLY=doors     only the doors' load test (below)
#   BENCH_DOORS=N        door processes of the load test (default 200)
#   BENCH_DOOR_SECONDS=N its doors' time, and as much again its floor's (default 60)
# As root, with CUPS and cups-pdf installed, the window also prints to a
# cups-pdf queue of a private scheduler (tests/support/private_cupsd.sh),
# started for the run and stopped after it; else that figure is skipped.
# The doors' load test (bench_doors) runs against a private PostgreSQL
# cluster (tests/support/private_postgres.sh) started for it, taking two
# connections for each door, and stopped after it; without one it is skipped.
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
# postgresql: the server of the doors' load test.
BENCH_PACKAGES=(libbenchmark-dev sqlite3 poppler-utils postgresql)

started=$SECONDS
install_packages "${RUN_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build_program "$BENCH_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DADMISSION_TICKET_BENCH=ON

only=${BENCH_ONLY:-}
driver_options=()
[ "$only" = window ] && driver_options+=(--only=window)
cups_dir=
pg_dir=
stop_servers() {
  if [ -n "$cups_dir" ]; then
    "$ROOT_DIR/tests/support/private_cupsd.sh" stop "$cups_dir" || true
    rm -rf -- "$cups_dir"
  fi
  if [ -n "$pg_dir" ]; then
    "$ROOT_DIR/tests/support/private_postgres.sh" stop "$pg_dir" || true
    rm -rf -- "$pg_dir"
  fi
}
trap stop_servers EXIT

run_driver() {
  # The scheduler's folder lies under /tmp: its filters run as lp, who must
  # reach it, and its socket's path must be short.
  cups_dir=$(mktemp -d /tmp/admission-bench-cups.XXXXXX)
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
}

run_doors() {
  local doors=${BENCH_DOORS:-200} key value host= port= user=
  pg_dir=$(mktemp -d /tmp/admission-bench-pg.XXXXXX)
  # The server's user (as root: postgres) reads its settings from here.
  chmod 0755 "$pg_dir"
  if ! PRIVATE_POSTGRES_MAX_CONNECTIONS=$((2 * doors + 20)) \
    "$ROOT_DIR/tests/support/private_postgres.sh" start "$pg_dir" >/dev/null 2>"$pg_dir/start.log"; then
    echo "No private PostgreSQL cluster: the doors' load test is skipped ($(tail -n 1 "$pg_dir/start.log"))"
    return 0
  fi
  while IFS='=' read -r key value; do
    case $key in
      PGHOST) host=$value ;;
      PGPORT) port=$value ;;
      PGUSER) user=$value ;;
    esac
  done <"$pg_dir/cluster.env"
  "$BENCH_DIR/bench/bench_doors" --admin="host=$host port=$port user=$user" --data="$BENCH_DIR" \
    --doors="$doors" --seconds="${BENCH_DOOR_SECONDS:-60}"
}

[ "$only" = doors ] || run_driver
[ -n "$only" ] && [ "$only" != doors ] || run_doors
echo "bench.sh took $((SECONDS - started)) s"
