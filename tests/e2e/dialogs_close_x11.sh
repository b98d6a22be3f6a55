#!/usr/bin/env bash
# Closing the dialogs' windows under a window manager, again and again, by
# Alt+F4 and by the close button of the title bar: the setup window's close
# ends the configuration as Cancel; the options window's ends only the
# options, and the setup window stays. No request may reach a window already
# gone (an X error, a crash).
orvale=$1
source "$(dirname "$0")/x11.bash"

screen_w=1024
screen_h=768
rounds=${ROUNDS:-50}
start_x
start_openbox

# close_window ID HOW: Alt+F4 on the window, or a click on the close button
# at the right end of its title bar.
close_window() {
  if [ "$2" = key ]; then
    xdotool windowfocus --sync "$1" 2>/dev/null
    xdotool key alt+F4
    return
  fi
  local info x y w l r t b
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  [ -n "$t" ] || fail "no frame around window $1"
  xdotool mousemove $((x + w + r - 12)) $((y - t / 2)) click 1
}

for round in $(seq "$rounds"); do
  case $((round % 3)) in
    0) options_by=""; setup_by=key ;;
    1) options_by=key; setup_by=button ;;
    *) options_by=button; setup_by=key ;;
  esac
  start_app
  setup=$(timeout 15 xdotool search --sync --name "Orvale ScreenSaver v1.0.6.2" 2>/dev/null | head -n1)
  [ -n "$setup" ] || fail "round $round: no setup window; $(cat "$work/err.log")"
  xdotool windowfocus --sync "$setup" 2>/dev/null
  if [ -n "$options_by" ]; then
    xdotool key alt+p
    options=$(timeout 10 xdotool search --sync --name 'Orvale ScreenSaver Version' 2>/dev/null | head -n1)
    [ -n "$options" ] || fail "round $round: no options window"
    sleep 0.2  # framed by the window manager
    close_window "$options" "$options_by"
    for _ in $(seq 30); do
      [ -z "$(xdotool search --name 'Orvale ScreenSaver Version' 2>/dev/null)" ] && break
      sleep 0.1
    done
    [ -z "$(xdotool search --name 'Orvale ScreenSaver Version' 2>/dev/null)" ] ||
      fail "round $round: closing the options by $options_by left them up"
    kill -0 "$app_pid" 2>/dev/null || fail "round $round: closing the options ended the program"
  fi
  sleep 0.2
  close_window "$setup" "$setup_by"
  wait_exit 5
  [ "$app_rc" = 0 ] || fail "round $round: closing the setup window by $setup_by: exit $app_rc; $(cat "$work/err.log")"
  grep -q "X Error" "$work/err.log" && fail "round $round: $(cat "$work/err.log")"
done
echo "PASS"
