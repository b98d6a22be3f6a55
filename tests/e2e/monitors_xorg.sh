#!/usr/bin/env bash
# Two monitors side by side on one X screen, as a desktop with two outputs
# has them (Xvfb has a single output, so this runs an X server with the
# dummy video driver and two RandR outputs): every layout of ORVALE_DISPLAYS
# covers both monitors with one window each, the default and "span" draw on
# both, "primary" leaves the second black; with a password, what other X
# clients and the window manager do to either window leaves both monitors
# covered, and only the password ends the saver. Monitors that come, go or
# change while it runs are followed, with a password or without.
#
# Xorg needs root here (or a console login); anyone else skips the test.
orvale=$1
source "$(dirname "$0")/x11.bash"

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "Xorg with the dummy driver needs root"
start_two_monitors
build_probe
xsetroot -solid white

# Counts "WHITE BLACK OTHER" pixels in the rectangle (x0 y0 x1 y1).
count() { region_colours "$@"; }
# The saver's visible windows, as "WxH+X+Y" in order.
windows() {
  local id w h x y
  for id in $(xdotool search --onlyvisible --name "Orvale ScreenSaver" 2>/dev/null); do
    read -r w h x y < <(window_geometry "$id")
    echo "${w}x${h}+${x}+${y}"
  done | sort | tr '\n' ' '
}
expected_windows="640x480+0+0 800x600+640+0 "

# Waits until both monitors are covered: their windows there, and no pixel
# of the bare root left on either. $1 names what was just done.
covered() {
  local white_left white_right
  for _ in $(seq 30); do
    kill -0 "$app_pid" 2>/dev/null || fail "$1 ended the saver; stderr: $(cat "$work/err.log")"
    if [ "$(windows)" = "$expected_windows" ]; then
      # The picture may hold white lines, but the bare root is white all
      # along the top rows; a tenth of them white is more than lines make.
      read -r white_left _ _ < <(count 0 0 640 4)
      white_right=0
      [[ $expected_windows == *+640+0* ]] && read -r white_right _ _ < <(count 640 0 1440 4)
      [ "$white_left" -lt 256 ] && [ "$white_right" -lt 320 ] && return 0
    fi
    sleep 0.1
  done
  fail "after $1 the windows are '$(windows)', not '$expected_windows'"
}

# The screen changes while saving: the second output goes and the screen
# shrinks to the first, then the screen grows and the output comes back. The
# windows follow, each monitor covered as at the start. $1 names the run.
one_monitor() { xrandr --output DUMMY1 --off && xrandr --fb 640x480; }
two_monitors() { xrandr --fb 1440x600 && xrandr --output DUMMY1 --mode 800x600_t --pos 640x0; }
screen_changes() {
  one_monitor || fail "xrandr could not take the second output away"
  expected_windows="640x480+0+0 "
  covered "the second output taken away ($1)"
  two_monitors || fail "xrandr could not bring the second output back"
  expected_windows="640x480+0+0 800x600+640+0 "
  covered "the screen grown and an output added ($1)"
}

# The layouts, without a password.
: >"$ORVALE_INI"
for layout in each span primary; do
  # A fixed seed: an effect that opens on a dark palette would show little.
  ORVALE_DISPLAYS=$layout start_app /s -r5
  wait_window >/dev/null || exit 1
  covered "the start ($layout)"
  for _ in $(seq 20); do
    sleep 0.25
    read -r _ _ other_left < <(count "${left[@]}")
    read -r _ _ other_right < <(count "${right[@]}")
    [ "$other_left" -gt 1000 ] && { [ "$layout" = primary ] || [ "$other_right" -gt 1000 ]; } && break
  done
  [ "$other_left" -gt 1000 ] || fail "$layout: the primary monitor shows no picture ($other_left pixels drawn)"
  if [ "$layout" = primary ]; then
    [ "$other_right" = 0 ] || fail "primary: the second monitor is not black ($other_right pixels drawn)"
  else
    [ "$other_right" -gt 1000 ] || fail "$layout: the second monitor shows no picture ($other_right pixels drawn)"
  fi
  screen_changes "$layout"
  xdotool key x
  wait_exit 5
  [ "$app_rc" = 0 ] || fail "$layout: exit code $app_rc after a key; stderr: $(cat "$work/err.log")"
done

# Started on one monitor, the saver covers the second when it comes.
one_monitor || fail "xrandr could not take the second output away"
expected_windows="640x480+0+0 "
start_app /s
wait_window >/dev/null || exit 1
covered "the start on one monitor"
two_monitors || fail "xrandr could not bring the second output back"
expected_windows="640x480+0+0 800x600+640+0 "
covered "an output added after the start"
xdotool key x
wait_exit 5

# With a password ("pw", scrambled as stored) under a window manager.
start_openbox
printf '[Screen Saver.Orvale]\npassword=3f 05 e7\nignore mouse=yes\n' >"$ORVALE_INI"
start_app /s
wait_window >/dev/null || exit 1
covered "the start with a password"
for n in 0 1; do
  for what in windowunmap "windowmove @ 40 30" "windowsize @ 100 80" windowminimize windowclose; do
    mapfile -t ids < <(xdotool search --onlyvisible --name "Orvale ScreenSaver" 2>/dev/null)
    [ "${#ids[@]}" = 2 ] || fail "before $what: ${#ids[@]} windows"
    if [[ $what == *@* ]]; then set -- ${what/@/${ids[$n]}}; else set -- "$what" "${ids[$n]}"; fi
    xdotool "$@"
    sleep 0.5
    covered "'$*' on window $n"
  done
done
screen_changes "with a password"
# The grabs come back at the saver's next look after the new picture,
# which a strip at a time may show before it is whole.
for _ in $(seq 20); do
  "$probe" grab >"$work/grab.log" || break
  sleep 0.05
done
"$probe" grab >"$work/grab.log" &&
  fail "a second after the screen changes another client could still grab: $(cat "$work/grab.log")"
for keys in alt+Tab ctrl+alt+Right super+d; do
  xdotool key "$keys"
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "$keys ended the saver; stderr: $(cat "$work/err.log")"
  xdotool key Escape
  sleep 0.3
  covered "$keys"
done
xdotool key space
sleep 0.5
xdotool type pw
xdotool key Return
wait_exit 5
[ "$app_rc" = 0 ] || fail "the password ended it with exit code $app_rc; stderr: $(cat "$work/err.log")"
echo "PASS"
