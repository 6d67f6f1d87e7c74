#!/usr/bin/env bash
# Builds the Release benchmarks and prints one table: the Google Benchmark cases
# (engine and editor, painting when the Qt build is on) and the whole-process
# time and peak memory of sumvelle-cli per tape size. Extra arguments go to the
# benchmark binaries (e.g. --benchmark_filter=Load).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
command -v /usr/bin/time >/dev/null || { SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo;
  $SUDO apt-get install -y -qq time >/dev/null; }

QT=${SUMVELLE_BENCH_QT:-ON}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMVELLE_BENCH=ON \
  -DSUMVELLE_TESTS=OFF -DSUMVELLE_QT="$QT" >/dev/null
targets=(bench_core tapegen sumvelle-cli)
[ "$QT" = ON ] && [ -f bench/bench_paint.cpp ] && targets+=(bench_paint)
[ "$QT" = ON ] && targets+=(bench_print)
cmake --build build/bench -j 2 --target "${targets[@]}"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "== $(date -u '+%F %H:%M') UTC, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) =="
build/bench/bench/bench_core --benchmark_counters_tabular=true \
  --benchmark_out="$tmp/core.json" --benchmark_out_format=json "$@"
if [ -x build/bench/bench/bench_paint ]; then
  QT_QPA_PLATFORM=offscreen build/bench/bench/bench_paint \
    --benchmark_out="$tmp/paint.json" --benchmark_out_format=json "$@"
fi
if [ -x build/bench/bench/bench_print ]; then
  QT_QPA_PLATFORM=offscreen build/bench/bench/bench_print --benchmark_counters_tabular=true "$@"
fi

: > "$tmp/cli.txt"
for n in 10000 100000 1000000; do
  build/bench/bench/tapegen "$n" "$tmp/t$n.smvl"
  /usr/bin/time -v build/bench/cli/sumvelle-cli "$tmp/t$n.smvl" >/dev/null 2>"$tmp/time$n" || true
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$tmp/time$n")
  user=$(awk -F': ' '/User time/ {print $2}' "$tmp/time$n")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/time$n")
  echo "$n $secs $user $kb" >> "$tmp/cli.txt"
done

python3 - "$tmp" <<'PY'
import json, os, sys
tmp = sys.argv[1]
rows = []
def load(name):
    path = os.path.join(tmp, name)
    if not os.path.exists(path): return []
    return json.load(open(path)).get("benchmarks", [])
def fmt_time(b):
    unit = b.get("time_unit", "ns"); scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[unit]
    return b["real_time"] * scale, b["cpu_time"] * scale
for b in load("core.json") + load("paint.json"):
    if b.get("run_type") == "aggregate" or "error_message" in b: 
        if "error_message" in b: rows.append((b["name"], "error: " + b["error_message"], "", "")); 
        continue
    real, cpu = fmt_time(b)
    per = ""
    for key in ("per_key_us", "per_key_ms", "per_step_ms"):
        if key in b:
            # Counters are rates inverted: the value is the time per key in the named unit.
            per = f"{key}={b[key]:.3f}"
    mem = ""
    if "heap_peak_per_line" in b:
        mem = f"heap peak {b['heap_peak_per_line']:.0f} B/line, kept {b['heap_kept_per_line']:.0f} B/line"
    rows.append((b["name"], f"{real:10.3f} ms wall {cpu:10.3f} ms cpu", per, mem))
for line in open(os.path.join(tmp, "cli.txt")):
    n, secs, user, kb = line.split()
    n = int(n); kb = int(kb)
    rows.append((f"sumvelle-cli/{n}", f"{float(secs)*1000:10.0f} ms wall {float(user)*1000:10.0f} ms user", "",
                 f"peak RSS {kb/1024:.1f} MiB = {kb*1024/n:.0f} B/line"))
w = max(len(r[0]) for r in rows)
print()
print(f"{'case':<{w}}  {'time':<38} {'per step':<22} memory")
for r in rows:
    print(f"{r[0]:<{w}}  {r[1]:<38} {r[2]:<22} {r[3]}")
PY
