#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang into build-fuzz/, and fuzzes
# each for a bounded time: ./fuzz.sh [seconds per target, default 60]
#
# Before fuzzing it proves that the GB18030-literal copies of the program's
# sources (see fuzz/CMakeLists.txt) compile to the very object files that g++
# makes from the originals with -fexec-charset=GB18030, and replays the inputs
# kept in fuzz/crashes/ as regression seeds.
#
# FUZZ_JOBS=N runs N fuzzing processes per target (default 1). FUZZ_VERBOSE=1
# shows the program's Qt warnings. FUZZ_SKIP_KNOWN=1 lets the fuzzing pass over
# the failures kept in fuzz/crashes/ (they are still replayed and reported), to
# look for new ones while those are not fixed. Exits non-zero when any input
# failed.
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
TARGETS=(fuzz_register fuzz_text)

FUZZ_PACKAGES=(
  clang libclang-rt-14-dev   # libFuzzer and the sanitizers' runtimes
  g++                        # the reference build of the charset check
  cmake ninja-build pkg-config
  qt6-base-dev libsqlite3-dev
)
install_packages "${FUZZ_PACKAGES[@]}"

echo "== build ($FUZZ_BUILD_DIR)"
CC=clang CXX=clang++ cmake -S "$FUZZ_DIR" -B "$FUZZ_BUILD_DIR" -G Ninja >/dev/null
cmake --build "$FUZZ_BUILD_DIR"

# Everything the targets leave in the temp folder goes into one of this run's
# own, also when a target aborts before it can clean up.
RUN_TMP="$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/admission-fuzz.XXXXXX")"
trap 'rm -rf "$RUN_TMP"' EXIT
export TMPDIR="$RUN_TMP"

echo "== charset check: rewritten sources against g++ -fexec-charset=GB18030"
# Compiled from the same relative path in both trees, so __FILE__ and the file
# symbol match; the object files must then be identical byte for byte.
check_dir="$RUN_TMP/charset-check"
mkdir -p "$check_dir/program" "$check_dir/rewritten"
read -r -a qt_flags <<<"$(pkg-config --cflags Qt6Core sqlite3)"
gxx_flags=(-std=c++20 -fPIC -O0 -g0 "${qt_flags[@]}" -I. -c)
check_failed=0
checked=0
pids=()
while read -r source; do
  object="$(echo "$source" | tr / _).o"
  (cd "$ROOT_DIR" && g++ "${gxx_flags[@]}" -finput-charset=UTF-8 -fexec-charset=GB18030 \
      "$source" -o "$check_dir/program/$object") >"$check_dir/program/$object.log" 2>&1 &
  pids+=($!)
  (cd "$FUZZ_BUILD_DIR/gbk" && g++ "${gxx_flags[@]}" "$source" -o "$check_dir/rewritten/$object") \
      >"$check_dir/rewritten/$object.log" 2>&1 &
  pids+=($!)
done <"$FUZZ_BUILD_DIR/program-sources.txt"
for pid in "${pids[@]}"; do
  if ! wait "$pid"; then
    check_failed=1
  fi
done
if [ "$check_failed" -ne 0 ]; then
  cat "$check_dir"/*/*.log >&2
  echo "charset check: g++ could not compile the sources above" >&2
  exit 1
fi
while read -r source; do
  object="$(echo "$source" | tr / _).o"
  checked=$((checked + 1))
  if ! cmp -s "$check_dir/program/$object" "$check_dir/rewritten/$object"; then
    echo "DIFFERS: $source compiles differently after the literal rewrite" >&2
    check_failed=1
  fi
done <"$FUZZ_BUILD_DIR/program-sources.txt"
# The fuzz code itself is compiled without the rewrite, so none of its narrow
# literals may be one that the rewrite would change.
for source in "$FUZZ_DIR"/*.cpp "$FUZZ_DIR"/*.h; do
  "$FUZZ_BUILD_DIR/gbk_literals" "$source" "$check_dir/own.cpp"
  if ! cmp -s "$source" "$check_dir/own.cpp"; then
    echo "NOT ASCII: a narrow literal in ${source#"$ROOT_DIR"/} holds non-ASCII text" >&2
    check_failed=1
  fi
done
if [ "$check_failed" -ne 0 ]; then
  echo "charset check failed: the fuzz build would not test the program's real bytes" >&2
  exit 1
fi
echo "$checked object files identical; fuzz sources hold ASCII-only narrow literals"

echo "== seed corpora"
"$FUZZ_BUILD_DIR/make_seeds" "$FUZZ_BUILD_DIR/seeds"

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
  if timeout 60 "$FUZZ_BUILD_DIR/$target" -timeout=5 "$input" >"$log" 2>&1; then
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
if ! "$FUZZ_BUILD_DIR/codec_sweep"; then
  status=1
fi

echo "== regression seeds (fuzz/crashes)"
for target in "${TARGETS[@]}"; do
  [ -d "$FUZZ_DIR/crashes/$target" ] || continue
  for input in "$FUZZ_DIR/crashes/$target"/*; do
    [ -f "$input" ] || continue
    # Replayed as they are, whatever FUZZ_SKIP_KNOWN says.
    if reason="$(FUZZ_SKIP_KNOWN= replay "$target" "$input")"; then
      echo "passes now: $target ${input#"$ROOT_DIR"/}"
    else
      echo "STILL FAILS: $target ${input#"$ROOT_DIR"/}: $reason"
      status=1
    fi
  done
done

if [ -n "${FUZZ_SKIP_KNOWN:-}" ] && [ "${FUZZ_SKIP_KNOWN}" != 0 ]; then
  echo "== FUZZ_SKIP_KNOWN is set: the fuzzing below passes over the failures kept in fuzz/crashes"
fi
declare -A SEEDS=([fuzz_register]=register [fuzz_text]=text)
declare -A MAX_LEN=([fuzz_register]=16384 [fuzz_text]=4096)
summary=()
for target in "${TARGETS[@]}"; do
  kind="${SEEDS[$target]}"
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
  "$FUZZ_BUILD_DIR/$target" \
    -fork="$FUZZ_JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=4096 \
    -max_len="${MAX_LEN[$target]}" -dict="$FUZZ_BUILD_DIR/seeds/$kind.dict" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" "$FUZZ_BUILD_DIR/seeds/$kind" >"$log" 2>&1 || true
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
