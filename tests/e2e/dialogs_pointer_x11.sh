#!/usr/bin/env bash
# The pointer of a saver set to hide it, read back through XFixes on a real
# X server with a window manager: hidden while saving, shown over the
# prompt, the options dialog and the password setup, hidden again after.
orvale=$1
source "$(dirname "$0")/x11.bash"

screen_w=1024
screen_h=768
start_x
start_openbox

# With "hide mouse", the pointer (read back through XFixes) is hidden while
# saving and shown over the prompt, the options and the password setup.
# pointer_is STATE: the pointer reads STATE (shown or hidden) within 3 s.
pointer_is() {
  local now=""
  for _ in $(seq 30); do
    now=$(python3 "$(dirname "$0")/pointer_visible.py") || fail "cannot read the pointer back"
    [ "$now" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
printf '[Screen Saver.Orvale]
hide mouse=yes
' >"$ORVALE_INI"
start_app /s
wait_window >/dev/null || exit 1
xdotool mousemove 500 400
sleep 0.8
pointer_is hidden || fail "the pointer shows while saving"
xdotool key s
sleep 0.8
pointer_is shown || fail "no pointer over the options dialog"
xdotool key alt+p
sleep 0.8
pointer_is shown || fail "no pointer over the password setup"
xdotool key Escape
sleep 0.4
xdotool key Escape
sleep 0.8
pointer_is hidden || fail "the pointer stays after the options"
kill -0 "$app_pid" 2>/dev/null || fail "the saver ended with the options"
xdotool key space
wait_exit 5
printf '[Screen Saver.Orvale]
hide mouse=yes
password=3f 05 e7
' >"$ORVALE_INI"  # "pw"
start_app /s
wait_window >/dev/null || exit 1
xdotool mousemove 500 400
sleep 0.8
xdotool key space
sleep 0.8
pointer_is shown || fail "no pointer over the prompt"
# A click on the saver beside the prompt goes nowhere; the prompt stays.
xdotool mousemove 20 20 click 1
sleep 0.4
pointer_is shown || fail "the pointer went over the prompt after a click"
xdotool type pw
xdotool key Return
wait_exit 5
[ "$app_rc" = 0 ] || fail "the prompt after a click beside it: exit $app_rc; $(cat "$work/err.log")"

echo "PASS"
