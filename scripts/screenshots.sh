#!/usr/bin/env bash
# Builds the view's screenshot tool and writes docs/screenshots/*.png: a real tape
# (blocks, a percent line, variables, an error) on each paper, rendered offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/shots}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMVELLE_QT=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target sumvelle-view-shots
# A private home so the user's settings are neither read nor changed.
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/config" XDG_DATA_HOME="$HOME_DIR/data" \
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
  "$BUILD/view/sumvelle-view-shots" docs/screenshots
