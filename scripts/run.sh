#!/usr/bin/env bash
# Installs what is missing, builds a Release build into build/release and runs the
# program's main entry: for now the command-line tape calculator, on the example
# household budget unless a FILE (or "-" for standard input) is given. Every
# argument is passed on, e.g. scripts/run.sh --format json
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target sumvelle-cli >/dev/null

# A FILE among the arguments replaces the example; options with a value are skipped.
have_file=0
skip=0
for arg in "$@"; do
  if [ "$skip" -eq 1 ]; then skip=0; continue; fi
  case "$arg" in
    --keys|--keys-file|--decimals|--indentation|--round|--decimal-separator|\
    --thousands-separator|--format|--save) skip=1 ;;
    --*) ;;
    *) have_file=1 ;;
  esac
done
if [ "$have_file" -eq 1 ]; then
  exec build/release/cli/sumvelle-cli "$@"
fi
exec build/release/cli/sumvelle-cli "$@" examples/household.smvl
