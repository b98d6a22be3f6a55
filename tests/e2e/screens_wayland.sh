#!/usr/bin/env bash
# Two outputs of a Wayland compositor (a headless sway) and the three ways
# to spread the display over them: "each" and "span" draw on both, "primary"
# draws on the first and leaves the second black; nowhere does the desktop
# show through.
orvale=$1
source "$(dirname "$0")/wayland.bash"

start_sway 640x480 640x480
start_input
input move 320 240

for layout in each span primary; do
  start_app ORVALE_DISPLAYS=$layout "$orvale" /s -r5
  wait_windows 2
  sleep 2
  wait_picture 1
  # A headless sway repaints an output that has not the focus only now and
  # then (so does grim's picture of it, which shows the pointer too).
  # The pointer brings the focus over; its first place in the other window
  # is no jump.
  input move 960 240
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "$layout: the pointer entering the other output ended the saver"
  if [ "$layout" = primary ]; then
    # Black but for the pointer (24 x 24 at most).
    read -r white black other _ < <(shot_colours 2 "$layout-2")
    [ $((white + other)) -le 576 ] ||
      fail "primary: the second output shows $white background and $other drawn pixels, not only black"
  else
    wait_picture 2
  fi
  kill -0 "$app_pid" 2>/dev/null || fail "$layout: the saver ended by itself; stderr: $(cat "$work/err.log")"
  wtype_keys -k space
  wait_exit 3
  [ "$app_rc" = 0 ] || fail "$layout: exit code $app_rc; stderr: $(cat "$work/err.log")"
done
echo "PASS"
