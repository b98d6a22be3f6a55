#!/usr/bin/env bash
# A flood of modifier key events (10^5 presses and releases of Shift from
# XTEST) does not bury the key that follows: the saver ends within half a
# second of it, as it does without a flood.
orvale=$1
source "$(dirname "$0")/x11.bash"
build_probe
start_x
for flood in 0 100000; do
  start_app /s
  wait_window >/dev/null || exit 1
  sleep 0.5
  # Without a window manager the keyboard follows the pointer.
  xdotool mousemove $((screen_w / 2)) $((screen_h / 2))
  "$probe" flood "$flood" x || fail "the test client could not send the flood"
  for _ in $(seq 5); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "after $flood Shift events the key had not ended the saver within 0.5 s: $(cat "$work/err.log")"
  wait_exit 1
  [ "$app_rc" = 0 ] || fail "after $flood Shift events exit code $app_rc: $(cat "$work/err.log")"
done
echo "PASS"
