#!/usr/bin/env bash
# Builds the Release benchmarks and prints one table: the Google Benchmark cases,
# then whole-process time and peak memory of sumvelle-cli per tape size.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
command -v /usr/bin/time >/dev/null || { SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo;
  $SUDO apt-get install -y -qq time >/dev/null; }

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMVELLE_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target bench_core tapegen sumvelle-cli $( [ -f bench/bench_paint.cpp ] && echo bench_paint )

echo "== engine and editor (Release, $(nproc) cores, $(date -u +%F)) =="
build/bench/bench/bench_core --benchmark_counters_tabular=true "$@"
if [ -x build/bench/bench/bench_paint ]; then
  echo "== painting one screen =="
  QT_QPA_PLATFORM=offscreen build/bench/bench/bench_paint "$@"
fi

echo "== sumvelle-cli as a whole process =="
printf '%-10s %10s %14s %16s\n' lines seconds "peak RSS MiB" "bytes per line"
tmp=$(mktemp -d)
for n in 10000 100000 1000000; do
  build/bench/bench/tapegen "$n" "$tmp/t$n.smvl"
  /usr/bin/time -v build/bench/cli/sumvelle-cli "$tmp/t$n.smvl" >/dev/null 2>"$tmp/time$n" || true
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {split($2,a,":"); print a[1]*60+a[2]}' "$tmp/time$n")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/time$n")
  awk -v n="$n" -v s="$secs" -v kb="$kb" 'BEGIN { printf "%-10s %10s %14.1f %16.0f\n", n, s, kb/1024, kb*1024/n }'
done
rm -rf "$tmp"
