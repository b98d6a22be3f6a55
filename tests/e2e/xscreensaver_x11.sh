#!/usr/bin/env bash
# As an xscreensaver program: "-root", or the window named by
# XSCREENSAVER_WINDOW, is drawn into; no window of its own appears, keys are
# xscreensaver's business, and SIGTERM (xscreensaver's way to stop a hack)
# ends it with exit code 0. With -fps the figures show in a corner.
orvale=$1
source "$(dirname "$0")/x11.bash"

start_x
root=$(root_window)
[ -n "$root" ] || fail "no root window id"
for how in arg env; do
  if [ "$how" = arg ]; then
    start_app -root
  else
    XSCREENSAVER_WINDOW=$root start_app
  fi
  for _ in $(seq 50); do
    white=$(white_samples) || exit 1
    [ "$white" = 0 ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null || fail "($how) it ended by itself; stderr: $(cat "$work/err.log")"
  [ "$white" = 0 ] || fail "($how) $white of 81 sample points of the root window were not drawn"
  [ -z "$(xdotool search --name 'Orvale ScreenSaver' 2>/dev/null)" ] || fail "($how) a window of its own appeared"
  xdotool key space mousemove 10 10 mousemove 300 200 click 1
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "($how) input ended it; waking is xscreensaver's"
  kill -TERM "$app_pid"
  wait_exit 3
  [ "$app_rc" = 0 ] || fail "($how) exit code $app_rc; stderr: $(cat "$work/err.log")"
done

# -fps: the frame rate and the load in the bottom-left corner, white on a
# black box over the picture, and nothing else there.
start_app -root -fps
sleep 2.5
read -r white black other < <(region_colours 2 $((screen_h - 30)) 40 $((screen_h - 2)))
kill -0 "$app_pid" 2>/dev/null || fail "(-fps) it ended by itself; stderr: $(cat "$work/err.log")"
[ "$other" = 0 ] && [ "$white" -ge 20 ] && [ "$black" -ge 200 ] ||
  fail "(-fps) the corner shows $white white, $black black and $other other pixels"
kill -TERM "$app_pid"
wait_exit 3
[ "$app_rc" = 0 ] || fail "(-fps) exit code $app_rc; stderr: $(cat "$work/err.log")"
echo "PASS"
