#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and sanitizers and runs each for SECONDS
# (default 60), seeded from the test fixtures. A crash leaves its input in
# build/fuzz/crash-*; rerun it with: build/fuzz/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUMVELLE_QT=OFF -DSUMVELLE_TESTS=OFF -DSUMVELLE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_line fuzz_file fuzz_keys

corpus() {  # target -> seed directory
  local dir="build/fuzz/corpus-$1"
  mkdir -p "$dir"
  case "$1" in
    fuzz_file) find tests/fixtures examples -type f -size -64k -exec cp {} "$dir/" \; 2>/dev/null || true ;;
    fuzz_line) printf ' \x00+\x00 \x001\x002\x00%%\x00' >"$dir/seed1"
               printf 'x\x00=\x00(\x001\x00)\x00' >"$dir/seed2" ;;
    fuzz_keys) head -c 256 /dev/urandom >"$dir/seed1" ;;
  esac
  echo "$dir"
}

status=0
for t in fuzz_line fuzz_file fuzz_keys; do
  echo "== $t for ${SECONDS_EACH}s =="
  dir=$(corpus "$t")
  (cd build/fuzz && ./fuzz/$t -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=20 \
      -rss_limit_mb=4096 -print_final_stats=1 "../../$dir") || status=1
done
exit $status
