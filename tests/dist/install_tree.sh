#!/usr/bin/env bash
# A fresh install into a temporary prefix holds the program, its manual page,
# the xscreensaver page, the desktop entry, the icon and the package's
# documents; each passes its format's own checker, and the installed program
# runs.
set -u
orvale=$1
build=$(dirname "$orvale")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate xmllint groff man gzip; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps"
done

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
man=$prefix/share/man/man1/orvale.1.gz
xml=$prefix/share/xscreensaver/config/orvale.xml
desktop=$prefix/share/applications/orvale.desktop
icon=$prefix/share/icons/hicolor/128x128/apps/orvale.png
for f in "$prefix/bin/orvale" "$man" "$xml" "$desktop" "$icon" \
         "$prefix/share/doc/orvale/copyright" "$prefix/share/doc/orvale/changelog.gz"; do
  [ -s "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$prefix/bin/orvale" ] || fail "the program is not executable"

# The manual page: no warning from groff or man, and the paths of this install.
gzip -dc "$man" | groff -ww -man -z 2>"$work/groff" || fail "groff failed: $(cat "$work/groff")"
[ -s "$work/groff" ] && fail "groff warns: $(cat "$work/groff")"
MANWIDTH=100 man --warnings -l "$man" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed"
[ -s "$work/man.err" ] && fail "man warns: $(cat "$work/man.err")"
grep -qF "\"Orvale\"  $prefix/bin/orvale -root" "$work/man.txt" || fail "the programs: line lacks the installed path"
grep -q '@ORVALE' "$work/man.txt" && fail "a path was left unfilled in the manual page"

# The xscreensaver page: well-formed, named after the program, run on its window.
xmllint --noout "$xml" 2>"$work/xml" || fail "xmllint: $(cat "$work/xml")"
grep -q '<screensaver name="orvale"' "$xml" || fail "the page is not named after the program"
grep -q '<command arg="-root"/>' "$xml" || fail "the page does not run the program on its window"

# The desktop entry opens the configuration dialog, with the installed icon.
desktop-file-validate "$desktop" >"$work/desktop" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop")"
[ -s "$work/desktop" ] && fail "desktop-file-validate warns: $(cat "$work/desktop")"
grep -qx 'Exec=orvale' "$desktop" || fail "the entry does not open the configuration dialog"
grep -qx "Icon=$(basename "$icon" .png)" "$desktop" || fail "the entry names another icon"

# The icon is a 128x128 PNG, as its directory says.
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the icon is no PNG"
[ "$(od -An -j16 -N8 -tx1 "$icon" | tr -d ' \n')" = 0000008000000080 ] || fail "the icon is not 128x128"
# A black frame packs into a few hundred bytes; a drawn one does not.
[ "$(stat -c %s "$icon")" -gt 4000 ] || fail "the icon is an empty frame"

# The installed program runs.
printf 'at 1000\nsnapshot %s/frame.png\nkey space\n' "$work" >"$work/script"
env -u KR ORVALE_VIDEO=headless ORVALE_SCREEN=64x48x8 ORVALE_SCRIPT="$work/script" \
  ORVALE_INI="$work/control.ini" TEMP="$work" XDG_RUNTIME_DIR="$work" \
  "$prefix/bin/orvale" /s >"$work/out" 2>&1 || fail "the installed program failed: $(cat "$work/out")"
[ -s "$work/frame.png" ] || fail "the installed program drew nothing"
echo PASS
