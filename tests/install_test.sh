#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that what a desktop needs is there and that
# the installed programs find their language files beside them, not in the source tree.
# Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/barrowquint bin/barrowquint-gui share/applications/barrowquint.desktop \
            share/icons/hicolor/scalable/apps/barrowquint.svg share/icons/hicolor/64x64/apps/barrowquint.png \
            share/barrowquint/language/English.ini share/barrowquint/language/Japanese.ini; do
  [[ -f "$prefix/$file" ]] || { echo "not installed: $file" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/barrowquint.desktop"
grep -qx 'Exec=barrowquint-gui' "$prefix/share/applications/barrowquint.desktop"
grep -qx 'Icon=barrowquint' "$prefix/share/applications/barrowquint.desktop"

# A language the installed program can only know from its own share folder.
mkdir -p "$work/images"
cp "$prefix/share/barrowquint/language/English.ini" "$prefix/share/barrowquint/language/Installed.ini"
out=$(cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/barrowquint" merge -d missing.csv -a other.csv --language Installed 2>&1 || true)
if [[ $out == *"no language"* ]]; then
  echo "the installed program did not find its language folder: $out" >&2
  exit 1
fi
echo "installed and found"
