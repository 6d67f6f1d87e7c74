#!/usr/bin/env bash
# Builds the Release benchmarks and prints one table: the Google Benchmark cases
# (engine and editor, painting when the Qt build is on) and the whole-process
# time and peak memory of sumvelle-cli per tape size. Then the load beside its
# floor per tape size: the full load, the bare parse-and-total loop, their ratio,
# sumvelle-cli and the Python decimal script bench/block_totals.py on the same
# file, and whether all three give the same last total. Extra arguments go to
# the benchmark binaries (e.g. --benchmark_filter='Load|Floor').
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
  /usr/bin/time -v build/bench/cli/sumvelle-cli --decimal-separator . --thousands-separator , \
    "$tmp/t$n.smvl" >"$tmp/out$n" 2>"$tmp/time$n" || true
  /usr/bin/time -v python3 bench/block_totals.py "$tmp/t$n.smvl" >"$tmp/py$n" 2>"$tmp/pytime$n" || true
  for f in time pytime; do
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$tmp/$f$n")
    user=$(awk -F': ' '/User time/ {print $2}' "$tmp/$f$n")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/$f$n")
    echo "$n $secs $user $kb" >> "$tmp/${f%time}cli.txt"
  done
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
def processes(name):
    out = {}
    for line in open(os.path.join(tmp, name)):
        n, secs, user, kb = line.split()
        out[int(n)] = (float(secs) * 1000, float(user) * 1000, int(kb))
    return out
cli, py = processes("cli.txt"), processes("pycli.txt")
for label, runs in (("sumvelle-cli", cli), ("python block_totals.py", py)):
    for n, (wall, user, kb) in runs.items():
        rows.append((f"{label}/{n}", f"{wall:10.0f} ms wall {user:10.0f} ms user", "",
                     f"peak RSS {kb/1024:.1f} MiB = {kb*1024/n:.0f} B/line"))
w = max(len(r[0]) for r in rows)
print()
print(f"{'case':<{w}}  {'time':<38} {'per step':<22} memory")
for r in rows:
    print(f"{r[0]:<{w}}  {r[1]:<38} {r[2]:<22} {r[3]}")

# The load beside its floor, and the outside reference, on the same files.
from decimal import Decimal, InvalidOperation
import re
bench = {b["name"]: b for b in load("core.json") if b.get("run_type") != "aggregate"}
def ms(name):
    b = bench.get(name)
    return fmt_time(b)[0] if b and "error_message" not in b else None
def last_total_cli(n):
    # The line below the last separator is the last result line; its operator is its sign.
    lines = open(os.path.join(tmp, f"out{n}"), encoding="utf-8").read().split("\n")
    seps = [i for i, l in enumerate(lines) if l.strip().startswith("--")]
    if not seps or seps[-1] + 1 >= len(lines): return None
    m = re.match(r"\s*([-+])\s*([0-9,]+(?:\.[0-9]+)?)", lines[seps[-1] + 1])
    if not m: return None
    v = Decimal(m.group(2).replace(",", ""))
    return -v if m.group(1) == "-" else v
def last_total(text):
    m = re.search(r"last total (\S+)", text or "")
    try: return Decimal(m.group(1)) if m else None
    except InvalidOperation: return None
def cell(v, fmt="{:.0f} ms"):
    return fmt.format(v) if v is not None else "-"
print()
# Processes are shown wall / user: on a shared machine user time is the steadier one.
print(f"{'lines':>9}  {'full load':>10}  {'floor':>9}  {'load/floor':>10}  {'sumvelle-cli wall/user':>22}  "
      f"{'python wall/user':>18}  {'cli/python wall/user':>20}")
checks = []
for n in sorted(cli):
    full, floor = ms(f"BM_LoadAndCompute/{n}"), ms(f"BM_FloorParseAndTotal/{n}")
    (cw, cu, _), (pw, pu, _) = cli[n], py.get(n, (None, None, None))
    ratio = f"{cw / pw:.2f} / {cu / pu:.2f}" if pw and pu else "-"
    print(f"{n:>9,}  {cell(full):>10}  {cell(floor):>9}  "
          f"{cell(full / floor if full and floor else None, '{:.1f}'):>10}  {f'{cw:.0f} / {cu:.0f} ms':>22}  "
          f"{f'{pw:.0f} / {pu:.0f} ms' if pw is not None else '-':>18}  {ratio:>20}")
    totals = {"sumvelle-cli": last_total_cli(n),
              "python": last_total(open(os.path.join(tmp, f"py{n}")).read())}
    fb = bench.get(f"BM_FloorParseAndTotal/{n}")
    if fb: totals["floor"] = last_total(fb.get("label"))
    values = list(totals.values())
    same = None not in values and all(v == values[0] for v in values)
    checks.append(f"check {n:,} lines: last total " +
                  ", ".join(f"{k} {v}" for k, v in totals.items()) + (": equal" if same else ": DIFFER"))
print("\n".join(checks))
PY
