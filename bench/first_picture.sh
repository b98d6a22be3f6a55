#!/usr/bin/env bash
# Time from start to the first picture of the saver on a private Xvfb, with
# and without a window manager (openbox, with a tint2 panel, when they are
# installed: apt-get install openbox tint2):
#   bench/first_picture.sh [BUILD_DIR] [RUNS] [WIDTHxHEIGHT]
set -u
build=${1:-build}
runs=${2:-5}
size=${3:-1920x1080}
orvale=$build/orvale
timer=$build/first_picture
[ -x "$orvale" ] && [ -x "$timer" ] || { echo "build $orvale and $timer first" >&2; exit 1; }
source "$(dirname "$0")/../tests/e2e/x11.bash"
screen_w=${size%x*}
screen_h=${size#*x}
start_x
export HOME=$work

measure() {
  local label=$1 all="" ms
  for _ in $(seq "$runs"); do
    ms=$("$timer" "$orvale" /s) || fail "no picture: $(cat "$work/err.log" 2>/dev/null)"
    all="$all $ms"
    sleep 0.3
  done
  echo "$label ($size):$all ms"
}

measure "no window manager"
if command -v openbox >/dev/null; then
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  if command -v tint2 >/dev/null; then
    tint2 >"$work/tint2.log" 2>&1 &
    panel_pid=$!
  fi
  sleep 1
  measure "openbox${panel_pid:+ with a tint2 panel}"
  kill "${panel_pid:-}" "$wm_pid" 2>/dev/null
fi
