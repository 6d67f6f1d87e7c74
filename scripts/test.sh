#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a Release build with all
# tests, then a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer
# running the core tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

JOBS=$(nproc)
WERROR=OFF
[ -n "${CI:-}" ] && WERROR=ON

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMVELLE_WERROR=$WERROR >/dev/null
cmake --build build/release -j "$JOBS"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/release --output-on-failure -j "$JOBS" --timeout 600

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUMVELLE_QT=OFF \
      -DSUMVELLE_SANITIZE=ON -DSUMVELLE_WERROR=$WERROR >/dev/null
cmake --build build/asan -j "$JOBS"
# The sanitizer build runs the keystroke soak shorter; the Release run does it in full.
SUMVELLE_SOAK_KEYS=${SUMVELLE_SOAK_KEYS_ASAN:-10000} \
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$JOBS" -L 'core|cli' --timeout 900

# CI fuzzes every target for a minute from a fixed seed, so a red run points at
# the commit; locally run scripts/fuzz.sh SECONDS for fresh inputs.
if [ -n "${CI:-}" ]; then
  FUZZ_SEED=${FUZZ_SEED:-1} scripts/fuzz.sh 60
fi
