#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang into build-fuzz/, against the
# program's own layer libraries, and fuzzes each for a bounded time:
#   ./fuzz.sh [seconds per target, default 60]
#
# Before fuzzing it checks the codec on every scalar value and replays the
# inputs kept in fuzz/crashes/ as regression seeds.
#
# FUZZ_JOBS=N runs N fuzzing processes per target (default 1). FUZZ_VERBOSE=1
# shows the program's Qt warnings. Exits non-zero when any input failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

SECONDS_PER_TARGET="${1:-60}"
if ! [[ "$SECONDS_PER_TARGET" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi
FUZZ_JOBS="${FUZZ_JOBS:-1}"
FUZZ_DIR="$ROOT_DIR/fuzz"
FUZZ_BUILD_DIR="$ROOT_DIR/build-fuzz"

FUZZ_PACKAGES=(
  clang libclang-rt-14-dev   # libFuzzer and the sanitizers' runtimes
  cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev libsqlite3-dev libzip-dev
)
install_packages "${FUZZ_PACKAGES[@]}"

echo "== build ($FUZZ_BUILD_DIR)"
# A build folder configured from another source folder (fuzz/ alone, as it
# once was) is configured afresh; its corpus is kept.
cache="$FUZZ_BUILD_DIR/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$ROOT_DIR" "$cache"; then
  rm -rf "$cache" "$FUZZ_BUILD_DIR/CMakeFiles"
fi
CC=clang CXX=clang++ cmake -S "$ROOT_DIR" -B "$FUZZ_BUILD_DIR" -G Ninja -DADMISSION_TICKET_WERROR=ON \
  -DADMISSION_TICKET_FUZZ=ON -DADMISSION_TICKET_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$FUZZ_BUILD_DIR" --target fuzzers

FUZZ_BIN="$FUZZ_BUILD_DIR/fuzz"
# The sheet fuzzers are built once their sources and library are there.
TARGETS=()
for target in fuzz_register fuzz_text fuzz_csv fuzz_xlsx; do
  if [ -x "$FUZZ_BIN/$target" ]; then TARGETS+=("$target"); fi
done

# Everything the targets leave in the temp folder goes into one of this run's
# own, also when a target aborts before it can clean up.
RUN_TMP="$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/admission-fuzz.XXXXXX")"
trap 'rm -rf "$RUN_TMP"' EXIT
export TMPDIR="$RUN_TMP"

echo "== seed corpora"
"$FUZZ_BIN/make_seeds" "$FUZZ_BUILD_DIR/seeds"

# The line that says why a target failed on an input.
failure_reason() {
  local log="$1" reason
  reason="$(grep -m1 -E 'FUZZ CHECK FAILED:|^SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer|runtime error:|ERROR: libFuzzer: (timeout|out-of-memory)' "$log" || true)"
  [ -n "$reason" ] || reason="$(grep -m1 -E '^SUMMARY:|ERROR:' "$log" || echo 'exited non-zero')"
  # Files left behind are part of the reason: a -journal is another bug than a -wal.
  local left
  left="$(grep -E '^left in the folder: ' "$log" | sed 's/^left in the folder: //' | sort | tr '\n' ' ' || true)"
  [ -n "$left" ] && reason="$reason (left: ${left% })"
  echo "${reason#==== }"
}

# Runs a target once on an input; prints nothing and succeeds when it passes.
replay() {
  local target="$1" input="$2" log
  log="$(mktemp "$RUN_TMP/replay.XXXXXX")"
  # A lookup takes milliseconds; five seconds is a hang.
  if timeout 60 "$FUZZ_BIN/$target" -timeout=5 "$input" >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  failure_reason "$log"
  rm -f "$log"
  return 1
}

# Replays many inputs side by side; writes "reason<TAB>input" lines to $3.
replay_all() {
  local target="$1" list="$2" out="$3" running=0 input
  : >"$out"
  while read -r input; do
    (
      if reason="$(replay "$target" "$input")"; then
        reason="did not fail again when replayed (flaky?)"
      fi
      printf '%s\t%s\n' "$reason" "$input" >>"$out"
    ) &
    running=$((running + 1))
    if [ "$running" -ge "$(nproc)" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done <"$list"
  wait
}

status=0
echo "== codec sweep: every scalar value and GBK character"
if ! "$FUZZ_BIN/codec_sweep"; then
  status=1
fi

echo "== regression seeds (fuzz/crashes)"
for target in "${TARGETS[@]}"; do
  [ -d "$FUZZ_DIR/crashes/$target" ] || continue
  for input in "$FUZZ_DIR/crashes/$target"/*; do
    [ -f "$input" ] || continue
    if reason="$(replay "$target" "$input")"; then
      echo "passes now: $target ${input#"$ROOT_DIR"/}"
    else
      echo "STILL FAILS: $target ${input#"$ROOT_DIR"/}: $reason"
      status=1
    fi
  done
done

# Longest input per target; a workbook needs room for its zip directory.
declare -A MAX_LEN=([fuzz_register]=16384 [fuzz_text]=4096 [fuzz_csv]=8192 [fuzz_xlsx]=65536)
summary=()
for target in "${TARGETS[@]}"; do
  corpus="$FUZZ_BUILD_DIR/corpus/$target"
  artifacts="$FUZZ_BUILD_DIR/artifacts/$target"
  log="$FUZZ_BUILD_DIR/logs/$target.log"
  mkdir -p "$corpus" "$(dirname "$log")"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  echo "== $target: ${SECONDS_PER_TARGET}s, $FUZZ_JOBS process(es), log ${log#"$ROOT_DIR"/}"
  # Fork mode goes on after a failing input, so that one known bug does not
  # use up the whole run; each failing input is kept in the artifacts folder.
  started=$(date +%s)
  # make_seeds' seeds, those kept in fuzz/seeds/, and the regression seeds,
  # which lie near code that once failed.
  inputs=()
  for dir in "$FUZZ_BUILD_DIR/seeds/$target" "$FUZZ_DIR/seeds/$target" "$FUZZ_DIR/crashes/$target"; do
    if [ -d "$dir" ]; then inputs+=("$dir"); fi
  done
  options=()
  for dict in "$FUZZ_BUILD_DIR/seeds/$target.dict" "$FUZZ_DIR/seeds/$target.dict"; do
    if [ -f "$dict" ]; then options+=("-dict=$dict"); break; fi
  done
  "$FUZZ_BIN/$target" \
    -fork="$FUZZ_JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=4096 \
    -max_len="${MAX_LEN[$target]:-16384}" "${options[@]}" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" "${inputs[@]}" >"$log" 2>&1 || true
  elapsed=$(( $(date +%s) - started ))
  last="$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)"
  runs="$(sed -nE 's/^#([0-9]+): .*/\1/p' <<<"$last")"
  rate="$(sed -nE 's/.*exec\/s ([0-9]+).*/\1/p' <<<"$last")"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")"
  corpus_size="$(find "$corpus" -type f | wc -l)"
  runs="${runs:-0}"
  average=$(( elapsed > 0 ? runs / elapsed : runs ))
  echo "runs: $runs in ${elapsed}s ($average/s overall, ${rate:-?}/s in the last job); coverage: ${cov:-?}; corpus: $corpus_size inputs"

  find "$artifacts" -type f | sort >"$RUN_TMP/found.txt"
  found=$(wc -l <"$RUN_TMP/found.txt")
  if [ "$found" -eq 0 ]; then
    echo "nothing found"
    summary+=("$target: $runs runs, ${average}/s, nothing found")
    continue
  fi
  status=1
  replay_all "$target" "$RUN_TMP/found.txt" "$RUN_TMP/reasons.txt"
  # One line for each kind of failure, with its smallest input as the example.
  kinds=0
  while IFS=$'\t' read -r count reason input; do
    kinds=$((kinds + 1))
    echo "FOUND ($count input(s)): $reason"
    echo "       smallest: ${input#"$ROOT_DIR"/} ($(stat -c %s "$input") bytes)"
  done < <(while IFS=$'\t' read -r reason input; do
             printf '%s\t%s\t%s\n' "$reason" "$(stat -c %s "$input")" "$input"
           done <"$RUN_TMP/reasons.txt" |
           sort -t $'\t' -k1,1 -k2,2n |
           awk -F'\t' '{ n[$1]++ } !($1 in first) { first[$1] = $3 } END { for (r in n) printf "%d\t%s\t%s\n", n[r], r, first[r] }' |
           sort -t $'\t' -k1,1nr)
  summary+=("$target: $runs runs, ${average}/s, $found failing input(s) of $kinds kind(s)")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$status"
