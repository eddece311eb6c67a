#!/usr/bin/env bash
# Installs the build into a fresh prefix, and builds its Debian package and unpacks it into a
# scratch root; checks that what a desktop and a shell need is in both, that the packaged program
# runs from where it lies and finds its language files beside it, not in the source tree, that
# the manual pages render without a warning, and that the completions complete.
# Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
# The programs of a sanitized build keep what they allocate until they exit.
export ASAN_OPTIONS=detect_leaks=0

fail() {
  echo "$*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
# Compressed with zstd, which is quicker than the package's own xz on a sanitized build's programs.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=zstd >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
packages=("$work"/package/barrowquint_*.deb)
[[ -f ${packages[0]} && ${#packages[@]} -eq 1 ]] || fail "not one package: ${packages[*]}"
package=${packages[0]}
root=$work/root
dpkg -x "$package" "$root"

pages=(barrowquint barrowquint-rename barrowquint-generate barrowquint-merge barrowquint-undo barrowquint-journal)
for tree in "$prefix" "$root/usr"; do
  for file in bin/barrowquint bin/barrowquint-gui share/applications/barrowquint.desktop \
              share/icons/hicolor/scalable/apps/barrowquint.svg share/icons/hicolor/64x64/apps/barrowquint.png \
              share/barrowquint/language/English.ini share/barrowquint/language/Japanese.ini \
              share/bash-completion/completions/barrowquint share/zsh/vendor-completions/_barrowquint \
              "${pages[@]/#/share/man/man1/}"; do
    [[ $file != share/man/* ]] || file=$file.1.gz
    [[ -f "$tree/$file" ]] || fail "not installed in $tree: $file"
  done
  desktop-file-validate "$tree/share/applications/barrowquint.desktop"
  grep -qx 'Exec=barrowquint-gui' "$tree/share/applications/barrowquint.desktop"
  grep -qx 'Icon=barrowquint' "$tree/share/applications/barrowquint.desktop"
done

# The package's control data: dpkg-shlibdeps found the libraries, the fields are set.
control=$(dpkg-deb -f "$package")
for field in 'Package: barrowquint' 'Section: utils' 'Maintainer: ' 'Depends: .*libc6' 'Depends: .*libqt6widgets6' \
             'Depends: .*libarchive' 'Description: rename console game images'; do
  grep -q "^$field" <<<"$control" || fail "the package's control lacks '$field': $control"
done

# The packaged program, run from the scratch root.
bin=$root/usr/bin/barrowquint
help=$("$bin" --help) || fail "barrowquint --help failed"
[[ $help == *"Usage: barrowquint [OPTIONS] SUBCOMMAND"* ]] || fail "unexpected help: $help"

# A generated GBA image renamed with a language the program can only know from its package.
languages=$root/usr/share/barrowquint/language
# (Language files end their lines in CR LF.)
sed 's/^DONE_2=Renamed\r$/DONE_2=Packaged-renamed\r/' "$languages/English.ini" >"$languages/Installed.ini"
mkdir -p "$work/run/images"
head -c 1024 /dev/zero >"$work/run/images/game.gba"
printf 'INSTALLTEST\0INSJ01\x96' | dd of="$work/run/images/game.gba" bs=1 seek=160 conv=notrunc status=none
printf 'INSJ,Packaged Title,,,,,,GBA,,\r\n' >"$work/run/titles.txt"
out=$(cd "$work/run" && "$bin" rename -m GBA -f images -d titles.txt --language Installed 2>&1) ||
  fail "the packaged program's rename failed: $out"
[[ $out == *"Packaged-renamed:1"* ]] || fail "the packaged program did not find its language folder: $out"
[[ -f "$work/run/images/Packaged Title.gba" ]] || fail "the image was not renamed: $(ls "$work/run/images")"

# The manual pages: no warning from groff with every warning on, nor from man.
for page in "${pages[@]}"; do
  file=$root/usr/share/man/man1/$page.1.gz
  warnings=$(zcat "$file" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z $warnings ]] || fail "$page.1 warns: $warnings"
  text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.err") || fail "man -l $page.1 failed"
  [[ ! -s "$work/man.err" ]] || fail "man -l $page.1 warns: $(cat "$work/man.err")"
  [[ $text == *NAME*"$page"*SYNOPSIS*OPTIONS* ]] || fail "$page.1 lacks its sections: $text"
done
overview=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/barrowquint.1.gz")
for part in "EXIT STATUS" FILES ENVIRONMENT "SEE ALSO" "barrowquint-undo(1)"; do
  [[ $overview == *"$part"* ]] || fail "barrowquint(1) lacks $part"
done

# Bash completion, sourced from the package: the words offered for a command line whose last
# word is the one being typed, through the function the script registers for barrowquint.
completion=$root/usr/share/bash-completion/completions/barrowquint
offered() {
  (cd "$work/completing" && bash --norc --noprofile -c '
    source "$1"; shift
    function=$(complete -p barrowquint | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$function" barrowquint "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' _ "$completion" "$@")
}
expect_offered() {
  local expected=$1
  shift
  local got
  got=$(offered "$@")
  [[ $got == "$expected" ]] || fail "bash completes '$*' to '$got', not '$expected'"
}
mkdir -p "$work/completing/a folder"
touch "$work/completing/a file.txt"
expect_offered rename barrowquint re
expect_offered --machine barrowquint rename --ma
expect_offered --subfolders barrowquint generate -f . --subf
expect_offered GBA barrowquint rename -m GB
expect_offered "NEOGEO NEOGEOCD NES" barrowquint generate --machine NE
expect_offered "katakana,digits" barrowquint rename --full-width katakana,di
expect_offered "a folder" barrowquint rename -f a
expect_offered "a file.txt a folder" barrowquint merge -d a
expect_offered "a file.txt a folder" barrowquint undo a
expect_offered "--add" barrowquint merge --ad

# Zsh: the file parses, and compinit takes it up for barrowquint.
if command -v zsh >/dev/null; then
  zsh_file=$root/usr/share/zsh/vendor-completions/_barrowquint
  zsh -n "$zsh_file" || fail "_barrowquint does not parse"
  zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -d "$2/zcompdump"
    [[ $_comps[barrowquint] == _barrowquint ]] && autoload +X _barrowquint' _ "${zsh_file%/*}" "$work" ||
    fail "zsh's compinit did not take up _barrowquint"
else
  echo "zsh is not installed: its completion was not loaded" >&2
fi
echo "installed, packaged and found"
