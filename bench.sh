#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release into build-bench/,
# runs them all and prints one table of figures against their floors.
#   BENCH_RUNS=N         process runs of each program (default 15)
#   BENCH_REPETITIONS=N  repetitions of each in-process case (default 9)
# The million-record store is built once into build-bench/store-1m.edb and
# reused while it is intact; delete it to build it again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

BENCH_DIR="$ROOT_DIR/build-bench"
BENCH_PACKAGES=(libbenchmark-dev)

started=$SECONDS
install_packages "${RUN_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build_program "$BENCH_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DADMISSION_TICKET_BENCH=ON
"$BENCH_DIR/bench/bench_driver" --store="$BENCH_DIR/store-1m.edb" \
  --runs="${BENCH_RUNS:-15}" --repetitions="${BENCH_REPETITIONS:-9}"
echo "bench.sh took $((SECONDS - started)) s"
