#!/usr/bin/env bash
# The dialogs on a real X server with a window manager: the configuration
# shows each dialog in a desktop window of its own size, the options'
# transient for the setup's, which the keyboard drives and whose close button
# is Cancel; a click on the window beneath a dialog goes nowhere; over a
# locked saver the prompt is the only way out, whatever the window manager or
# the keyboard try, and a dialog closed over it leaves nothing behind.
orvale=$1
source "$(dirname "$0")/x11.bash"

screen_w=1024
screen_h=768
start_x
start_openbox

# Waits until the window manager has taken the window in (and installed its
# colours).
managed() {
  for _ in $(seq 50); do
    xprop -id "$1" WM_STATE 2>/dev/null | grep -q Normal && return 0
    sleep 0.1
  done
  fail "the window manager did not take window $1: $(cat "$work/openbox.log")"
}

# managed_window NAME WHAT [SECONDS]: sets win to the first window whose name
# matches NAME, once the window manager has taken it in; fails naming WHAT
# when none comes within SECONDS (15 unless given).
managed_window() {
  win=$(timeout "${3:-15}" xdotool search --sync --name "$1" | head -n1)
  [ -n "$win" ] || fail "no $2 window; stderr: $(cat "$work/err.log")"
  managed "$win"
}

# The screen position of a window's own area (inside the window manager's
# frame) as "X Y".
client_origin() {
  local info
  info=$(xwininfo -id "$1") || fail "no window $1"
  echo "$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") $(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
}

# face_pixels NAME: pixels of the dialogs' face colour on the screen, which
# nothing but a dialog shows on the white root.
face_pixels() {
  local shot="$work/$1.xwd"
  xwd -root -silent >"$shot" || fail "xwd could not read the screen"
  [ -n "${DIALOG_SHOTS:-}" ] && mkdir -p "$DIALOG_SHOTS" && cp "$shot" "$DIALOG_SHOTS/"
  read -r header_size _ _ _ _ height _ byte_order _ _ _ _ bpl _ _ _ _ _ _ ncolors \
    < <(od -An -v -tu4 --endian=big -N 80 "$shot" | tr -s ' \n' ' ')
  od -An -v -tx4 --endian=little -j $((header_size + ncolors * 12)) -N $((bpl * height)) "$shot" |
    awk -v order="$byte_order" '{
      for (i = 1; i <= NF; i++) {
        c = order == 0 ? substr($i, 3, 6) : substr($i, 1, 6)
        if (c == "c0c0c0") face++
      }
    } END { print face + 0 }'
}

# The configuration: a titled window the size of the dialog, not the screen.
start_app
managed_window "Orvale ScreenSaver v1.0.6.2" setup
id=$win
sleep 0.5
read -r w h _ _ < <(window_geometry "$id")
[ "$w" -lt $((screen_w / 2)) ] && [ "$h" -lt $((screen_h / 2)) ] && [ "$w" -gt 200 ] ||
  fail "the setup window is ${w}x${h} on a ${screen_w}x${screen_h} screen"
sleep 1
face=$(face_pixels setup)
[ "$face" -gt $((w * h / 2)) ] || fail "the setup window shows $face dialog pixels of $((w * h))"
# Its close button (here the window manager's Alt+F4) is Cancel.
xdotool windowfocus --sync "$id"
sleep 0.2
xdotool key alt+F4
wait_exit 5
[ "$app_rc" = 0 ] || fail "closing the setup window: exit $app_rc; $(cat "$work/err.log")"

# The keyboard: the options from the setup window, a box ticked, saved, OK.
start_app
managed_window "Orvale ScreenSaver v1.0.6.2" "setup (the second time)"
id=$win
sleep 0.5
xdotool windowfocus --sync "$id"
xdotool key alt+p
sleep 0.5
[ -n "$(xdotool search --name 'Orvale ScreenSaver Version 1.0.6.2')" ] || fail "the options did not take the window's title"
xdotool key alt+m
sleep 0.2
xdotool key Return
sleep 0.5
xdotool key Return
wait_exit 5
[ "$app_rc" = 0 ] || fail "the keyboard run: exit $app_rc; $(cat "$work/err.log")"
grep -qx 'hide mouse=yes' "$ORVALE_INI" || fail "the options saved: $(cat "$ORVALE_INI" 2>/dev/null)"

# Configuration, Alt+P: two dialog windows, the options transient for the
# setup, both typed as dialogs and of a fixed size.
start_app
managed_window "Orvale ScreenSaver v1.0.6.2" "setup (the third time)"
setup=$win
sleep 0.5
xdotool windowfocus --sync "$setup"
xdotool key alt+p
managed_window 'Orvale ScreenSaver Version 1.0.6.2' options 10
options=$win
sleep 0.5
windows=$(xdotool search --onlyvisible --name '^Orvale ScreenSaver' | sort -u | wc -l)
[ "$windows" -eq 2 ] || fail "$windows windows titled Orvale ScreenSaver are shown, not 2"
xprop -id "$options" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$setup")" ||
  fail "the options window is not transient for the setup window: $(xprop -id "$options" WM_TRANSIENT_FOR)"
for w in "$setup" "$options"; do
  xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || fail "window $w is not a dialog"
  hints=$(xprop -id "$w" WM_NORMAL_HINTS)
  min=$(sed -n 's/.*minimum size: //p' <<<"$hints")
  max=$(sed -n 's/.*maximum size: //p' <<<"$hints")
  [ -n "$min" ] && [ "$min" = "$max" ] || fail "window $w can be resized: $hints"
done
face=$(face_pixels options)
read -r sw sh _ _ < <(window_geometry "$setup")
read -r ow oh _ _ < <(window_geometry "$options")
[ "$face" -gt $(((sw * sh + ow * oh) / 3)) ] || fail "the two windows show $face dialog pixels"

# The mouse on the setup window while the options are up: its Cancel and OK
# (the options moved aside to uncover them) go nowhere.
xdotool windowmove "$options" 0 0
sleep 0.3
read -r sx sy < <(client_origin "$setup")
for button_y in 116 20; do
  xdotool mousemove $((sx + 290)) $((sy + button_y)) click 1
  sleep 0.4
  kill -0 "$app_pid" 2>/dev/null || fail "a click on the setup window behind the options ended it"
done
xdotool key Escape  # the options still have the keys, and go
sleep 0.5
[ -z "$(xdotool search --name 'Orvale ScreenSaver Version')" ] || fail "Esc did not close the options"
xdotool search --name 'Orvale ScreenSaver v1.0.6.2' >/dev/null || fail "the setup window went with the options"
xdotool windowfocus --sync "$setup"
xdotool key Escape
wait_exit 5
[ "$app_rc" = 0 ] || fail "the mouse run: exit $app_rc; $(cat "$work/err.log")"

# The password setup ("/a") behind its "Enter new password" box: clicks on
# its OK and its check box (the box moved aside to uncover them) go nowhere,
# no second box comes, the box stays ticked and the password is set after.
rm -f "$ORVALE_INI"
start_app /a
managed_window "^Orvale ScreenSaver$" "password setup"
setup=$win
sleep 0.5
xdotool windowfocus --sync "$setup"
xdotool key space Return
managed_window '^Brackwen$' "message box" 10
box=$win
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$setup")" || fail "the box is not transient for the setup"
xdotool windowmove "$box" 0 0
sleep 0.3
read -r sx sy < <(client_origin "$setup")
for point in "58 162" "151 18"; do
  read -r px py <<<"$point"
  xdotool mousemove $((sx + px)) $((sy + py)) click 1
  sleep 0.4
done
boxes=$(xdotool search --name '^Brackwen$' | wc -l)
[ "$boxes" -eq 1 ] || fail "$boxes message boxes after the clicks behind the box"
xdotool windowfocus --sync "$box"
xdotool key Return
sleep 0.5
xdotool windowfocus --sync "$setup"
xdotool key alt+n
xdotool type pw
xdotool key alt+r
xdotool type pw
xdotool key Return
wait_exit 5
[ "$app_rc" = 0 ] || fail "the password setup after the box: exit $app_rc; $(cat "$work/err.log")"
grep -qx 'password=3f 05 e7' "$ORVALE_INI" || fail "the clicks behind the box changed the setup: $(cat "$ORVALE_INI" 2>/dev/null)"

# A locked saver: the window manager's close, Alt+F4, Alt+Tab and a flood of
# keys leave it running with the prompt up; only the password ends it.
printf '[Screen Saver.Orvale]\npassword=3f 05 e7\n' >"$ORVALE_INI"  # "pw"
start_app /s
id=$(wait_window) || exit 1
sleep 0.5
xdotool key space
sleep 0.5
for attempt in "key alt+F4" "key alt+Tab" "key Escape" "type --delay 1 $(head -c 300 /dev/zero | tr '\0' 'z')" \
  "key Return" "key ctrl+alt+Delete" "key super"; do
  # shellcheck disable=SC2086
  xdotool $attempt
  sleep 0.3
  kill -0 "$app_pid" 2>/dev/null || fail "'$attempt' ended a locked saver; $(cat "$work/err.log")"
done
# Whether the prompt is up or not, Backspace either opens it or empties its
# field; then the password.
for _ in $(seq 25); do xdotool key BackSpace; done
sleep 0.3
xdotool type pw
xdotool key Return
wait_exit 5
[ "$app_rc" = 0 ] || fail "the password: exit $app_rc; $(cat "$work/err.log")"

# A closed dialog leaves nothing of itself: the prompt and the options,
# each closed over the locked saver, are gone from the whole screen with the
# next picture. On a true-colour screen no palette step redraws the whole
# screen, so only putting back what a dialog covered takes it away. The seed
# gives a picture with none of the dialogs' face colour in it.
ORVALE_SCREEN=${screen_w}x${screen_h}x24 start_app /s -r7
wait_window >/dev/null || exit 1
sleep 0.5
for keys in "key space" "type s"; do
  # shellcheck disable=SC2086
  xdotool $keys
  sleep 0.5
  up=$(face_pixels "up-${keys#* }")
  [ "$up" -gt 10000 ] || fail "'$keys' showed no dialog over the saver: $up face pixels"
  xdotool key Escape
  sleep 0.3
  kill -0 "$app_pid" 2>/dev/null || fail "Esc on the dialog of '$keys' ended a locked saver"
  left=$(face_pixels "closed-${keys#* }")
  [ "$left" = 0 ] || fail "the dialog of '$keys' left $left of its pixels on the screen when it closed"
done
kill -TERM "$app_pid"
wait_exit 5

# A prompt that cannot be shown (no font) is Cancel: keys do not end it.
ORVALE_FONT=/nonexistent.ttf start_app /s
wait_window >/dev/null || exit 1
sleep 0.5
xdotool key space
sleep 0.3
xdotool type pw
xdotool key Return
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "without a prompt a key ended a locked saver"
kill -TERM "$app_pid"
wait_exit 5
echo "PASS"
