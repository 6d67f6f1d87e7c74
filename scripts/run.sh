#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts the desktop
# program with the given arguments.
#   scripts/run.sh [file.smvl]        the desktop program
#   scripts/run.sh --cli [args...]    the command-line tape calculator instead
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

cli=0
if [ "${1:-}" = "--cli" ]; then
  cli=1
  shift
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ "$cli" -eq 1 ]; then
  cmake --build build/release -j "$(nproc)" --target sumvelle-cli
  exec build/release/cli/sumvelle-cli "$@"
fi

cmake --build build/release -j "$(nproc)" --target sumvelle
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "  Start it under a virtual display:   xvfb-run -a scripts/run.sh $*" >&2
  echo "  or use the command-line calculator: scripts/run.sh --cli [arguments]" >  echo "  or use the command-line calculator: scripts/run.sh --cli --help" >&22
  exit 1
fi
exec build/release/app/sumvelle "$@"
