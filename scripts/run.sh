#!/usr/bin/env bash
# Installs what is missing, builds a Release build into build/release and starts
# the desktop program; every argument is passed on (a document path, -tray, ...).
#   scripts/run.sh --cli [OPTIONS] [FILE]   runs sumvelle-cli instead, on the
#                                           example household budget unless a FILE
#                                           (or "-" for standard input) is given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

if [ "${1:-}" = "--cli" ]; then
  shift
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
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target sumvelle >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Start it under a virtual display, for example:" >&2
  echo "  xvfb-run -a scripts/run.sh" >&2
  echo "or try the command-line calculator: scripts/run.sh --cli" >&2
  exit 1
fi
exec build/release/app/sumvelle "$@"
