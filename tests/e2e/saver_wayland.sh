#!/usr/bin/env bash
# The saver on a Wayland compositor (a headless sway), through SDL's own
# choice of driver: it covers the output with its picture, a key ends it, a
# pointer resting where the window comes up and a move of 5 pixels do not, a
# jump of 72 pixels does; where no surface can be made it says why and ends
# with exit code 1 instead of running unseen.
orvale=$1
source "$(dirname "$0")/wayland.bash"

start_sway
start_input
input move 320 240

start_app "$orvale" /s -r5
wait_windows
read -r w h _ _ _ full _ < <(windows)
[ "$w $h $full" = "640 480 yes" ] || fail "the saver's window is ${w}x${h}, fullscreen: $full"
sleep 2
wait_picture
kill -0 "$app_pid" 2>/dev/null || fail "the resting pointer ended the saver; stderr: $(cat "$work/err.log")"
input move 325 240
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "a move of 5 pixels ended the saver"
input move 397 240
wait_exit 3
[ "$app_rc" = 0 ] || fail "a jump of 72 pixels: exit code $app_rc; stderr: $(cat "$work/err.log")"
[ -z "$(windows)" ] || fail "a window outlived the program: $(windows)"

# Keys as wtype sends them (no text), one run each.
for key in "-k space" "-k Escape" "x" "-k Control_L"; do
  start_app "$orvale" /s
  wait_windows
  sleep 0.5
  # shellcheck disable=SC2086
  wtype_keys $key
  wait_exit 3
  [ "$app_rc" = 0 ] || fail "wtype $key: exit code $app_rc; stderr: $(cat "$work/err.log")"
done
# Shift alone is no key that wakes it.
start_app "$orvale" /s
wait_windows
sleep 0.5
wtype_keys -k Shift_L
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "Shift ended the saver"
kill -TERM "$app_pid"
wait_exit 3

# With X named too, the Wayland driver asked for by name.
start_app DISPLAY=:99 SDL_VIDEODRIVER=wayland "$orvale" /s -r5
wait_windows
sleep 0.5
wait_picture
wtype_keys -k space
wait_exit 3
[ "$app_rc" = 0 ] || fail "SDL_VIDEODRIVER=wayland: exit code $app_rc; stderr: $(cat "$work/err.log")"

# No window surface (SDL then has none on Wayland): one line, exit 1, for
# the saver and for the setup dialog alike.
for args in /s /c; do
  start_app SDL_FRAMEBUFFER_ACCELERATION=0 "$orvale" $args
  wait_exit 5
  [ "$app_rc" = 1 ] || fail "$args without a surface: exit code $app_rc, not 1; stderr: $(cat "$work/err.log")"
  [ "$(wc -l <"$work/err.log")" = 1 ] && grep -q '^orvale: cannot make the window surface: .' "$work/err.log" ||
    fail "$args without a surface said: $(cat "$work/err.log")"
done
echo "PASS"
