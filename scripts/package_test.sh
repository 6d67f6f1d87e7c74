#!/usr/bin/env bash
# Checks the Debian package: the files it carries, and its menu entry, document
# type and AppStream metadata with the desktop's own validators. With --install
# (as root) it also installs the package, checks what a user gets, and removes it.
# Not part of test.sh: building the package takes a Release build of the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh >/dev/null
DEB=$(ls build/release/sumvelle_*.deb)
fail() { echo "FAIL: $*" >&2; exit 1; }

LIST=$(dpkg-deb -c "$DEB" | awk '{print $6}')
for f in ./usr/bin/sumvelle ./usr/bin/sumvelle-cli ./usr/share/sumvelle/SumvelleDEU \
         ./usr/share/applications/sumvelle.desktop ./usr/share/mime/packages/sumvelle.xml \
         ./usr/share/metainfo/de.qorsoftware.Sumvelle.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/sumvelle.svg \
         ./usr/share/icons/hicolor/16x16/apps/sumvelle.png ./usr/share/icons/hicolor/256x256/apps/sumvelle.png \
         ./usr/share/icons/hicolor/48x48/mimetypes/application-x-sumvelle.png \
         ./usr/share/man/man1/sumvelle.1.gz ./usr/share/man/man1/sumvelle-cli.1.gz \
         ./usr/share/doc/sumvelle/copyright; do
  grep -qxF "$f" <<<"$LIST" || fail "$f not in the package"
done
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
grep -q 'libqt6widgets6' <<<"$DEPENDS" || fail "Depends lacks the Qt libraries: $DEPENDS"

ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
dpkg-deb -x "$DEB" "$ROOT"
desktop-file-validate "$ROOT/usr/share/applications/sumvelle.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/de.qorsoftware.Sumvelle.metainfo.xml" >/dev/null \
  || fail "appstreamcli validate"
# The MIME type compiles and knows our files by name and by content.
mkdir -p "$ROOT/mime/packages"
cp "$ROOT/usr/share/mime/packages/sumvelle.xml" "$ROOT/mime/packages/"
update-mime-database "$ROOT/mime" >/dev/null 2>&1 || fail "update-mime-database"
grep -q 'application/x-sumvelle:\*\.smvl' "$ROOT/mime/globs2" || fail "no *.smvl glob"
grep -q 'application/x-sumvelle:\*\.tvd' "$ROOT/mime/globs2" || fail "no *.tvd glob"
grep -q 'QORCalculatorHeader' "$ROOT/mime/magic" || fail "no magic"
if command -v gio >/dev/null; then
  # Our own files start with a byte order mark; they are known by content too.
  cp examples/household.smvl "$ROOT/noextension"
  XDG_DATA_HOME="$ROOT" XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$ROOT/noextension" \
    | grep -q 'application/x-sumvelle' || fail "a document without extension is not recognised"
fi

if [ "${1:-}" = "--install" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$DEB" >/dev/null
  command -v sumvelle-cli >/dev/null || fail "sumvelle-cli not on PATH"
  [ "$(printf '+1\n+2\n' | sumvelle-cli --total)" != "" ] || fail "sumvelle-cli gives nothing"
  grep -q 'sumvelle.desktop' /usr/share/applications/mimeinfo.cache || fail "no association in mimeinfo.cache"
  grep -q 'application/x-sumvelle:\*\.smvl' /usr/share/mime/globs2 || fail "MIME type not installed"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq sumvelle >/dev/null
  [ ! -e /usr/bin/sumvelle ] || fail "sumvelle left after removal"
  ! grep -q 'x-sumvelle' /usr/share/mime/globs2 || fail "MIME type left after removal"
fi
echo "package OK: $DEB"
