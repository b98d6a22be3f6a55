#!/usr/bin/env bash
# Closing the dialogs' windows under a window manager, again and again:
# Alt+F4 on the setup window ends the configuration as Cancel; on the
# options window it ends only the options, and the setup window stays. No
# request may reach a window already gone (an X error, a crash).
orvale=$1
source "$(dirname "$0")/x11.bash"

screen_w=1024
screen_h=768
rounds=${ROUNDS:-50}
start_x
start_openbox

setup_window() {
  local id
  id=$(timeout 15 xdotool search --sync --name "Orvale ScreenSaver v1.0.6.2" 2>/dev/null | head -n1)
  [ -n "$id" ] || fail "round $1: no setup window; $(cat "$work/err.log")"
  echo "$id"
}

for round in $(seq "$rounds"); do
  start_app
  setup=$(setup_window "$round") || exit 1
  xdotool windowfocus --sync "$setup" 2>/dev/null
  if [ $((round % 2)) = 0 ]; then
    xdotool key alt+p
    options=$(timeout 10 xdotool search --sync --name 'Orvale ScreenSaver Version' 2>/dev/null | head -n1)
    [ -n "$options" ] || fail "round $round: no options window"
    xdotool windowfocus --sync "$options" 2>/dev/null
    xdotool key alt+F4
    for _ in $(seq 30); do
      [ -z "$(xdotool search --name 'Orvale ScreenSaver Version' 2>/dev/null)" ] && break
      sleep 0.1
    done
    [ -z "$(xdotool search --name 'Orvale ScreenSaver Version' 2>/dev/null)" ] || fail "round $round: Alt+F4 left the options"
    kill -0 "$app_pid" 2>/dev/null || fail "round $round: closing the options ended the program"
    xdotool windowfocus --sync "$setup" 2>/dev/null
  fi
  xdotool key alt+F4
  wait_exit 5
  [ "$app_rc" = 0 ] || fail "round $round: closing the setup window: exit $app_rc; $(cat "$work/err.log")"
  grep -q "X Error" "$work/err.log" && fail "round $round: $(cat "$work/err.log")"
done
echo "PASS"
