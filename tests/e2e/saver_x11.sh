#!/usr/bin/env bash
# The saver on a real X server: "/s" covers the whole screen with its own
# window; real keys and mouse moves wake it by the saver's rules (keys that
# make characters, Ctrl, system keys, buttons, jumps of more than 19 pixels)
# and it ends with exit code 0.
orvale=$1
source "$(dirname "$0")/x11.bash"

start_x
start_app /s
id=$(wait_window) || exit 1

read -r w h x y < <(window_geometry "$id")
[ "$w $h $x $y" = "$screen_w $screen_h 0 0" ] ||
  fail "the window is ${w}x${h} at $x,$y, not the whole ${screen_w}x${screen_h} screen"
# The window is there before its first picture is; give it a few frames.
for _ in $(seq 30); do
  white=$(white_samples) || exit 1
  [ "$white" = 0 ] && break
  sleep 0.1
done
[ "$white" = 0 ] || fail "$white of 81 sample points still show the bare screen"

kill -0 "$app_pid" 2>/dev/null || fail "the saver ended before any input"
xdotool key space
wait_exit 5
[ "$app_rc" = 0 ] || fail "exit code $app_rc after a key; stderr: $(cat "$work/err.log")"
[ -z "$(xdotool search --name 'Orvale ScreenSaver' 2>/dev/null)" ] || fail "the window outlived the program"

# xdotool input, and whether it wakes the saver. The pointer starts in the
# middle of the screen, where the window comes up under it.
while read -r wakes input; do
  [ -z "$wakes" ] && continue
  xdotool mousemove $((screen_w / 2)) $((screen_h / 2))
  start_app /s
  wait_window >/dev/null || exit 1
  sleep 0.3
  # shellcheck disable=SC2086
  xdotool $input
  if [ "$wakes" = yes ]; then
    wait_exit 5
    [ "$app_rc" = 0 ] || fail "'$input' ended it with exit code $app_rc"
  else
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || fail "'$input' ended the saver"
    xdotool key Escape
    wait_exit 5
  fi
done <<'CASES'
yes key Escape
yes key Return
yes key x
yes key ctrl
yes key alt
yes key F10
yes click 1
yes mousemove_relative 25 0
no  key shift
no  key Left
no  key F1
no  mousemove_relative 5 5
CASES
echo "PASS"
