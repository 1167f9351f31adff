#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release into build-bench/,
# runs them all and prints one table of figures against their floors.
#   BENCH_RUNS=N         process runs of each window program (default 15)
#   BENCH_REPETITIONS=N  repetitions of each in-process case (default 9)
#   BENCH_BATCH_RUNS=N   rounds of the command-line figures (default 5)
#   BENCH_PHOTO_RUNS=N   rounds of the photo figures (default 3; about 25 s each)
# The million-record store (build-bench/store-1m.edb), the candidate sheets
# (build-bench/candidates-*), the photos (build-bench/photos-1000/) and the
# registers made from them (build-bench/imported-1m.edb,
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
"$BENCH_DIR/bench/bench_driver" --store="$BENCH_DIR/store-1m.edb" \
  --runs="${BENCH_RUNS:-15}" --repetitions="${BENCH_REPETITIONS:-9}" \
  --batch-runs="${BENCH_BATCH_RUNS:-5}" --photo-runs="${BENCH_PHOTO_RUNS:-3}"
echo "bench.sh took $((SECONDS - started)) s"
