#!/usr/bin/env bash
# Renders the application and document icons (resources/icons/*.svg, our own
# drawings) to the PNG sizes the hicolor theme and the window use. Needs
# rsvg-convert (Debian librsvg2-bin); commit the PNGs it writes.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for name in sumvelle application-x-sumvelle; do
  for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$name.svg" -o "$name-$size.png"
  done
done
