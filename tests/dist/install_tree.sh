#!/usr/bin/env bash
# A fresh install into a staging root, with the default prefix, holds the
# program, its manual page, the xscreensaver page where xscreensaver reads
# it, the desktop entry, the AppStream metainfo, the icons and the documents;
# each passes its format's own checker, and the installed program runs. The
# uninstall then leaves the root as it was: no file, no empty directory.
set -u
orvale=$1
build=$(dirname "$orvale")
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate xmllint appstreamcli groff man gzip; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/deps test"
done

# The root as a fresh Debian has it: /usr/local/bin and /usr/local/share/man
# are there already, and an uninstall must leave them.
root=$work/root
mkdir -p "$root/usr/local/bin" "$root/usr/local/share/man"
# Installed as a component of its own, so that the build's own
# install_manifest.txt, from a real install, stays as it is.
DESTDIR=$root cmake --install "$build" --prefix /usr/local --component Unspecified >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
prefix=$root/usr/local
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
xss_dir=$(cached ORVALE_XSCREENSAVER_CONFIG_DIR)
[ "$xss_dir" = /usr/share/xscreensaver/config ] || echo "note: the xscreensaver page goes to $xss_dir in this build"
man=$prefix/share/man/man1/orvale.1.gz
xml=$root$xss_dir/orvale.xml
desktop=$prefix/share/applications/orvale.desktop
metainfo=$prefix/share/metainfo/example.orvale.Orvale.metainfo.xml
icons=$prefix/share/icons/hicolor
docs=()
# A build for the Debian package leaves its documents to the package.
[ "$(cached ORVALE_INSTALL_DOCS)" = OFF ] || docs=("$prefix/share/doc/orvale/copyright" "$prefix/share/doc/orvale/changelog.gz")
for f in "$prefix/bin/orvale" "$man" "$xml" "$desktop" "$metainfo" "$icons/scalable/apps/orvale.svg" "${docs[@]}"; do
  [ -s "$f" ] || fail "not installed: ${f#"$root"}"
done
[ -x "$prefix/bin/orvale" ] || fail "the program is not executable"
[ -e "$prefix/share/xscreensaver" ] && fail "the xscreensaver page went under the prefix, where xscreensaver does not look"

# The manual page: no warning from groff or man, and the paths of this install.
gzip -dc "$man" | groff -ww -man -z 2>"$work/groff" || fail "groff failed: $(cat "$work/groff")"
[ -s "$work/groff" ] && fail "groff warns: $(cat "$work/groff")"
MANWIDTH=100 man --warnings -l "$man" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed"
[ -s "$work/man.err" ] && fail "man warns: $(cat "$work/man.err")"
grep -qF '"Orvale"  /usr/local/bin/orvale --root' "$work/man.txt" || fail "the programs: line lacks the installed path"
grep -qF "$xss_dir/orvale.xml" "$work/man.txt" || fail "the manual page names another page"
grep -q '@ORVALE' "$work/man.txt" && fail "a path was left unfilled in the manual page"

# The xscreensaver page: well-formed, named after the program, run on its window.
xmllint --noout "$xml" 2>"$work/xml" || fail "xmllint: $(cat "$work/xml")"
grep -q '<screensaver name="orvale"' "$xml" || fail "the page is not named after the program"
grep -q '<command arg="--root"/>' "$xml" || fail "the page does not run the program on its window"

# The catalogues' entry: valid for AppStream, launching the desktop entry
# that is installed, with the icon that is installed.
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || fail "appstreamcli: $(cat "$work/appstream")"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$(basename "$desktop")" ] || fail "the metainfo launches $launchable, not the installed entry"

# The desktop entry opens the configuration dialog, with the installed icon.
desktop-file-validate "$desktop" >"$work/desktop" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop")"
[ -s "$work/desktop" ] && fail "desktop-file-validate warns: $(cat "$work/desktop")"
grep -qx 'Exec=orvale' "$desktop" || fail "the entry does not open the configuration dialog"
grep -qx "Icon=orvale" "$desktop" || fail "the entry does not name the icon orvale"

# The icons: a PNG of each common size, drawn (a black frame packs into very
# few bytes), and the scalable one well-formed SVG.
for size in 16 22 24 32 48 64 128 256; do
  icon=$icons/${size}x${size}/apps/orvale.png
  [ -s "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the ${size}x${size} icon is no PNG"
  [ "$(od -An -j16 -N8 -tx1 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    fail "the ${size}x${size} icon is of another size"
  [ "$(stat -c %s "$icon")" -gt $((size * size / 8 + 100)) ] || fail "the ${size}x${size} icon is an empty frame"
done
xmllint --noout "$icons/scalable/apps/orvale.svg" 2>"$work/svg" || fail "the scalable icon: $(cat "$work/svg")"
grep -q '<svg ' "$icons/scalable/apps/orvale.svg" || fail "the scalable icon is no SVG"

# The installed program runs.
printf 'at 1000\nsnapshot %s/frame.png\nkey space\n' "$work" >"$work/script"
env -u KR ORVALE_VIDEO=headless ORVALE_SCREEN=64x48x8 ORVALE_SCRIPT="$work/script" \
  ORVALE_INI="$work/control.ini" TEMP="$work" XDG_RUNTIME_DIR="$work" \
  "$prefix/bin/orvale" /s >"$work/out" 2>&1 || fail "the installed program failed: $(cat "$work/out")"
[ -s "$work/frame.png" ] || fail "the installed program drew nothing"

# It finds its video module where the install put it, beside its own
# directory (a staging root as well as the real one), and loads it only to
# record a video.
module=$prefix/$(cached CMAKE_INSTALL_LIBDIR)/orvale/orvale-video.so
[ -s "$module" ] || fail "not installed: ${module#"$root"}"
env -u KR ORVALE_INI="$work/control.ini" TEMP="$work" XDG_RUNTIME_DIR="$work" \
  "$prefix/bin/orvale" --record "$work/one.webm" --seconds 1 --size 64x48 /s -r2 >"$work/out" 2>&1 ||
  fail "the installed program could not record a video: $(cat "$work/out")"
[ "$(head -c 4 "$work/one.webm" | od -An -tx1 | tr -d ' \n')" = 1a45dfa3 ] || fail "the recording is no WebM"

# The uninstall, as the uninstall target runs it: only the directories that
# were there before are left.
DESTDIR=$root cmake -DMANIFEST="$build/install_manifest_Unspecified.txt" -DCREATED="$build/install_created_dirs_Unspecified.txt" \
  -P "$source_dir/cmake/uninstall.cmake" >"$work/uninstall.log" 2>&1 || fail "uninstall: $(cat "$work/uninstall.log")"
left=$(cd "$root" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./usr ./usr/local ./usr/local/bin ./usr/local/share ./usr/local/share/man " ] ||
  fail "the uninstall left: $left"
echo PASS
