#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and sanitizers and runs each for SECONDS
# (default 60), seeded from the test fixtures and examples:
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (targets: fuzz_line fuzz_file fuzz_keys fuzz_rtf)
# FUZZ_SEED=N makes a run repeatable: the same inputs in the same order from the
# same seeds (CI uses this, so that its verdict belongs to the commit, not to luck).
# A finding leaves its input in build/fuzz/artifacts/<target>-crash-* (or -timeout-,
# -oom-); replay it with: build/fuzz/fuzz/<target> <file>. The corpora grow in
# build/fuzz/corpus-<target> and are reused by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_line fuzz_file fuzz_keys fuzz_rtf)
scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUMVELLE_QT=OFF -DSUMVELLE_TESTS=OFF -DSUMVELLE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${TARGETS[@]}"

# UTF-16LE text of each line of the fixtures and examples: real tape lines.
seed_lines() {
  local dir=$1 n=0
  find tests/fixtures examples -type f \( -name '*.smvl' -o -name '*.txt' -o -name '*.tvd' -o -name '*.ant' \) \
      -size -64k -print0 2>/dev/null |
    while IFS= read -r -d '' f; do
      iconv -f UTF-8 -t UTF-16LE "$f" 2>/dev/null | head -c 4096 >"$dir/file-$n" || true
      n=$((n + 1))
    done
  printf ' \x00+\x00 \x001\x002\x00%%\x00' >"$dir/seed-percent"
  printf 'x\x00=\x00(\x001\x00)\x00' >"$dir/seed-define"
  printf ' \x00-\x00 \x00-\x00-\x00-\x00-\x00' >"$dir/seed-separator"
}

corpus() {  # target -> seed directory
  local dir="build/fuzz/corpus-$1"
  mkdir -p "$dir"
  case "$1" in
    fuzz_file) find tests/fixtures examples -type f -size -64k -exec cp {} "$dir/" \; 2>/dev/null || true ;;
    fuzz_line) seed_lines "$dir" ;;
    # Key bytes come in pairs (key, argument); fixtures make varied scripts.
    fuzz_keys) find tests/fixtures/files examples -type f -size -8k -exec cp {} "$dir/" \; 2>/dev/null || true
               printf '\x00\x01\x09\x00\x0a\x00\x16\x02\x12\x00\x13\x00\x15\x03' >"$dir/seed-mixed" ;;
    fuzz_rtf) cp tests/fixtures/update/*.rtf "$dir/" 2>/dev/null || true ;;
  esac
  echo "$dir"
}

# The file target saves on every input: a memory-backed folder spares the disk.
FUZZ_TMP=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && FUZZ_TMP=/dev/shm

SEED_ARGS=()
[ -n "${FUZZ_SEED:-}" ] && SEED_ARGS=(-seed="$FUZZ_SEED")

mkdir -p build/fuzz/artifacts build/fuzz/logs
failed=()
for t in "${TARGETS[@]}"; do
  echo "== $t for ${SECONDS_EACH}s =="
  dir=$(corpus "$t")
  log=build/fuzz/logs/$t.log
  if ! TMPDIR=$FUZZ_TMP ./build/fuzz/fuzz/"$t" "${SEED_ARGS[@]}" -max_total_time="$SECONDS_EACH" -max_len=4096 \
      -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-" "$dir" \
      >"$log" 2>&1; then
    failed+=("$t")
  fi
  tail -n 6 "$log"
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "fuzzing clean: ${TARGETS[*]}"
  exit 0
fi
# The finding's own lines, which the statistics above would bury.
for t in "${failed[@]}"; do
  echo "== $t found a problem =="
  grep -E -m 12 "invariant broken|ERROR|SUMMARY|Test unit written|^ *#[0-9]+ .* in sv::" "build/fuzz/logs/$t.log" || true
done
echo "fuzzing found problems in ${failed[*]}: see build/fuzz/artifacts"
exit 1
