#!/usr/bin/env bash
# Writes docs/screenshots/frame-<style>.png: the main window in each of the four
# styles with two tab groups, grabbed offscreen by the main-frame widget suite from
# a clean build (the build folder is made anew, so no stale object shows).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/shots}
rm -rf "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUMVELLE_QT=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target ui_test_main_frame
mkdir -p docs/screenshots
# The suite keeps its settings and data in a private temporary folder.
SUMVELLE_FRAME_SHOTS="$PWD/docs/screenshots" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
  "$BUILD/tests/ui_test_main_frame" screenshotsOfEveryStyle
ls -1 docs/screenshots/frame-*.png
