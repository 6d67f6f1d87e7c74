#!/usr/bin/env bash
# Builds the Debian package build/release/sumvelle_<version>_<arch>.deb: both
# programs, the German texts, the menu entry, the document type, the icons, the
# AppStream metadata and the man pages; dependencies come from the binaries.
#   scripts/package.sh             then: sudo apt install ./build/release/sumvelle_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/release
rm -f "$BUILD"/sumvelle_*.deb
# Packaging needs only the programs, not every test that "all" would build.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$BUILD" -j"${JOBS:-2}" --target sumvelle sumvelle-cli man_pages
(cd "$BUILD" && cpack -G DEB >/dev/null)
ls "$BUILD"/sumvelle_*.deb
