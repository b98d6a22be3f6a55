#!/usr/bin/env bash
# SIGTERM and SIGINT end a running saver at once with exit code 0 and take
# its window away, as a session manager or xscreensaver expects.
orvale=$1
source "$(dirname "$0")/x11.bash"

start_x
for sig in TERM INT; do
  start_app /s
  wait_window >/dev/null || exit 1
  sleep 0.5  # let it draw for a while: the signal must not wait for the effect
  kill -"$sig" "$app_pid"
  wait_exit 3
  [ "$app_rc" = 0 ] || fail "SIG$sig gave exit code $app_rc; stderr: $(cat "$work/err.log")"
  [ -z "$(xdotool search --name 'Orvale ScreenSaver' 2>/dev/null)" ] || fail "the window outlived SIG$sig"
done
echo "PASS"
