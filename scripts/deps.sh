#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail
PACKAGES=(build-essential cmake ninja-build pkg-config libdfp-dev qt6-base-dev libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang xvfb xauth fonts-dejavu-core
          libssl-dev desktop-file-utils appstream shared-mime-info dpkg-dev file poppler-utils
          qt6-base-private-dev breeze-icon-theme libqt6svg6 libmimalloc-dev libxcb1-dev)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
