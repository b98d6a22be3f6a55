#!/usr/bin/env bash
# A headless run is reproducible: the same options and script give the same
# snapshots byte for byte, on every kind of emulated display.
set -u
orvale=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVALE_VIDEO=headless
unset XSCREENSAVER_WINDOW KR DISPLAY WAYLAND_DISPLAY
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# One run in a fresh home of its own: run NAME SCREEN ARGS...
run() {
  local dir="$work/$1" screen=$2
  shift 2
  mkdir -p "$dir/tmp" "$dir/run"
  chmod 700 "$dir/run"
  printf 'at 2500\nsnapshot %s/a.png\nat 5000\nsnapshot %s/b.png\nkey space\n' "$dir" "$dir" >"$dir/script"
  ORVALE_SCREEN=$screen ORVALE_SCRIPT="$dir/script" TEMP="$dir/tmp" XDG_RUNTIME_DIR="$dir/run" \
    XDG_CONFIG_HOME="$dir/config" ORVALE_INI="$dir/control.ini" \
    timeout 300 "$orvale" "$@" >"$dir/out" 2>"$dir/err"
  local rc=$?
  [ "$rc" = 0 ] || fail "$1: exit code $rc: $(cat "$dir/err")"
  for shot in a b; do
    [ "$(head -c 8 "$dir/$shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      fail "$1: $shot.png is no PNG"
  done
}

for screen in 160x120x8 160x120x24 160x120x4; do
  run "one-$screen" "$screen" /s -r42
  run "two-$screen" "$screen" /s -r42
  for shot in a b; do
    cmp -s "$work/one-$screen/$shot.png" "$work/two-$screen/$shot.png" ||
      fail "$screen: two runs gave different $shot.png"
  done
done
# The snapshots show a running saver, not a still screen.
cmp -s "$work/one-160x120x8/a.png" "$work/one-160x120x8/b.png" && fail "the picture did not change"
echo "PASS"
