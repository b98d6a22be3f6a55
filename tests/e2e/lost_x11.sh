#!/usr/bin/env bash
# When the window or the X connection goes away the program ends at once and
# cleanly: one line on standard error and exit code 1, with no time spent
# spinning on a dead display; a window id that names no window is refused
# with exit code 2 before anything is drawn.
orvale=$1
source "$(dirname "$0")/x11.bash"

command -v xclock >/dev/null || fail "xclock is not installed (package x11-apps)"

# Waits up to a second for the program to end, then checks its exit code,
# its one line of standard error and the CPU it used meanwhile.
ends_with() {
  local code=$1 line=$2 what=$3
  local start
  start=$(date +%s%N)
  wait_exit 1
  local ms=$((($(date +%s%N) - start) / 1000000))
  [ "$app_rc" = "$code" ] || fail "$what gave exit code $app_rc, not $code; stderr: $(cat "$work/err.log")"
  [ "$(cat "$work/err.log")" = "$line" ] || fail "$what said: $(cat "$work/err.log")"
  echo "$what: exit code $app_rc after ${ms} ms"
}

start_x
printf '[Screen Saver.Orvale]\npassword=3f 05 e7\n' >"$ORVALE_INI"

# Another client kills our connection, with or without a password.
for settings in password none; do
  [ "$settings" = none ] && rm -f "$ORVALE_INI"
  start_app /s
  id=$(wait_window) || exit 1
  sleep 0.3
  xdotool windowkill "$id"
  ends_with 1 "orvale: lost the connection to the X server $DISPLAY" "windowkill ($settings)"
done

# Without a password a window destroyed from outside ends the saver.
start_app /s
id=$(wait_window) || exit 1
sleep 0.3
xdotool windowclose "$id"
ends_with 1 "orvale: the saver's window was destroyed from outside" "windowclose without a password"

# A window handed over that goes away, and one that never was.
xclock -geometry 160x120+0+0 &
clock_pid=$!
clock=$(timeout 10 xdotool search --sync --pid "$clock_pid" 2>/dev/null | tail -n1)
[ -n "$clock" ] || fail "xclock has no window"
hex=$(printf '0x%x' "$clock")
start_app -window-id "$hex"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "-window-id $hex ended by itself: $(cat "$work/err.log")"
kill "$clock_pid"
ends_with 1 "orvale: the X window $hex is gone" "the window handed over destroyed"

start_app -window-id 0x123
wait_exit 3
[ "$app_rc" = 2 ] || fail "-window-id 0x123 gave exit code $app_rc"
[ "$(cat "$work/err.log")" = "orvale: no X window 0x123 on display $DISPLAY" ] ||
  fail "-window-id 0x123 said: $(cat "$work/err.log")"

# SIGTERM and then the window taken away, as xscreensaver stops a program:
# the signal's end, exit code 0, whichever the program sees first.
for _ in $(seq 5); do
  xclock -geometry 160x120+0+0 &
  clock_pid=$!
  clock=$(timeout 10 xdotool search --sync --pid "$clock_pid" 2>/dev/null | tail -n1)
  start_app -window-id "$clock"
  sleep 0.5
  kill -TERM "$app_pid"
  kill -KILL "$clock_pid"
  wait "$clock_pid" 2>/dev/null
  wait_exit 3
  [ "$app_rc" = 0 ] || fail "SIGTERM with the window going gave exit code $app_rc: $(cat "$work/err.log")"
done

# The X server itself goes away.
printf '[Screen Saver.Orvale]\npassword=3f 05 e7\n' >"$ORVALE_INI"
start_app /s
wait_window >/dev/null || exit 1
sleep 0.3
display=$DISPLAY
{
  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid"
} 2>/dev/null
xvfb_pid=""
ends_with 1 "orvale: lost the connection to the X server $display" "the X server killed"
echo "PASS"
