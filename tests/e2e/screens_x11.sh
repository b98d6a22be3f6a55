#!/usr/bin/env bash
# Saving on every layout of ORVALE_DISPLAYS, with one X screen and with two:
# the saver's window covers the screen SDL can reach (the first; SDL places
# a second X screen over it, where no window of its own can go), one window
# a screen, and a key ends the run with exit code 0. Which part of the
# picture each monitor shows is tested on made-up monitors in the unit tests.
orvale=$1
source "$(dirname "$0")/x11.bash"

run_layout() {
  local layout=$1 ids white
  ORVALE_DISPLAYS=$layout start_app /s
  wait_window >/dev/null || exit 1
  for _ in $(seq 30); do
    white=$(white_samples) || exit 1
    [ "$white" = 0 ] && break
    sleep 0.1
  done
  [ "$white" = 0 ] || fail "$layout: $white of 81 sample points still show the bare screen"
  ids=$(xdotool search --name "Orvale ScreenSaver" 2>/dev/null | wc -l)
  [ "$ids" = 1 ] || fail "$layout: $ids windows, not one"
  sleep 0.2
  xdotool key x
  wait_exit 5
  [ "$app_rc" = 0 ] || fail "$layout: exit code $app_rc after a key; stderr: $(cat "$work/err.log")"
}

for screens in 1 2; do
  start_x "$screens"
  for layout in each span primary; do run_layout "$layout"; done
  kill -TERM "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  rm -f "$work/display"
done

# A layout the program does not know is refused before anything is shown.
ORVALE_DISPLAYS=mirror "$orvale" /s >"$work/out.log" 2>"$work/err.log"
rc=$?
[ "$rc" = 2 ] || fail "ORVALE_DISPLAYS=mirror gave exit code $rc"
grep -q "ORVALE_DISPLAYS must be each, span or primary" "$work/err.log" || fail "no explanation: $(cat "$work/err.log")"
echo "PASS"
