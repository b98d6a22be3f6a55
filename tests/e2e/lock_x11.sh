#!/usr/bin/env bash
# With a password the saver holds the screen under a window manager: the
# window manager's keys (switching windows and desktops, showing the desktop)
# and other X clients (unmapping, moving, resizing, destroying the window,
# mapping a window over it) leave the saver on top and running, and only the
# password ends it. Without a password a long "-b" search still ends on a key.
orvale=$1
source "$(dirname "$0")/x11.bash"

command -v xclock >/dev/null || fail "xclock is not installed (package x11-apps)"
command -v wmctrl >/dev/null || fail "wmctrl is not installed (package wmctrl)"
build_probe

start_x
start_openbox

# "pw", scrambled as the settings store it. The mouse wakes nothing: a
# window put back under a resting pointer would count as a jump of it.
printf '[Screen Saver.Orvale]\npassword=3f 05 e7\nignore mouse=yes\n' >"$ORVALE_INI"

# The saver's window, once one is on the screen again; fails after 3 s.
shown_window() {
  local id
  for _ in $(seq 30); do
    id=$(xdotool search --onlyvisible --name "Orvale ScreenSaver" 2>/dev/null | head -n1)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.1
  done
  return 1
}

# The saver still runs, covers the whole screen and nothing shows over it.
# $1 names what was just done to it.
# Wakes the saver into its prompt and types the password. Keys typed before
# the prompt is up wake the saver instead of reaching it, so on a busy
# machine the password may come too early: then the saver goes on, and the
# attempt is made again.
unlock() {
  local try
  for try in 1 2 3; do
    xdotool key space
    sleep 0.5
    xdotool type pw
    xdotool key Return
    for _ in $(seq 20); do
      kill -0 "$app_pid" 2>/dev/null || return 0
      sleep 0.1
    done
    echo "the password took a try more ($try)" >&2
  done
}

holds() {
  local id w h x y white
  kill -0 "$app_pid" 2>/dev/null || fail "$1 ended the saver; stderr: $(cat "$work/err.log")"
  id=$(shown_window) || fail "after $1 the saver's window is not on the screen"
  for _ in $(seq 30); do
    read -r w h x y < <(window_geometry "$id")
    white=$(white_samples) || exit 1
    [ "$w $h $x $y $white" = "$screen_w $screen_h 0 0 0" ] && return 0
    sleep 0.1
  done
  fail "after $1 the window is ${w}x${h} at $x,$y and $white of 81 sample points show the root or another window"
}

start_app /s
id=$(wait_window) || exit 1
holds "the start"

# Keys wake the saver into its password prompt, which sits over the picture;
# Esc (Cancel) takes it away before the screen is looked at.
while read -r wakes what; do
  [ -z "$what" ] && continue
  id=$(shown_window) || fail "no window before $what"
  # shellcheck disable=SC2086
  xdotool ${what//WINDOW/$id}
  sleep 0.5
  if [ "$wakes" = yes ]; then
    kill -0 "$app_pid" 2>/dev/null || fail "'$what' ended the saver; stderr: $(cat "$work/err.log")"
    xdotool key Escape
    sleep 0.3
  fi
  holds "'$what'"
done <<'ATTACKS'
yes key alt+Tab
yes key ctrl+alt+Right
yes key super+d
yes key alt+Escape
no  set_desktop 1
no  windowunmap WINDOW
no  windowmove WINDOW 40 30
no  windowsize WINDOW 100 80
no  windowminimize WINDOW
no  windowclose WINDOW
no  windowclose WINDOW
ATTACKS
xdotool set_desktop 0

# A window mapped later, over the saver, goes under it again.
xclock -geometry "${screen_w}x${screen_h}+0+0" -bg white &
clock_pid=$!
sleep 1
holds "a window mapped over it"
kill "$clock_pid"

# Another client reparents the window into an unmapped window of its own:
# it comes back on the screen with its grabs.
id=$(shown_window) || fail "no window before the reparenting"
"$probe" reparent "$id" &
reparent_pid=$!
sleep 0.7
"$probe" grab >"$work/grab.log" && fail "after a reparenting another client could grab: $(cat "$work/grab.log")"
holds "a reparenting"
wait "$reparent_pid"
holds "the reparenting client's end"

# Neither keys nor a wrong password end it.
xdotool key Return
sleep 0.3
xdotool key Return
sleep 0.3
xdotool key space
sleep 0.3
xdotool type wrong
xdotool key Return
sleep 0.5
holds "a wrong password"
unlock
wait_exit 5
[ "$app_rc" = 0 ] || fail "the password ended it with exit code $app_rc; stderr: $(cat "$work/err.log")"

# Another client holds the keyboard when the saver starts: the saver says so
# once, and nothing brings up its prompt (whose keys would go to that client)
# until it has taken the grabs, which it does soon after the client lets go.
printf '[Screen Saver.Orvale]\npassword=3f 05 e7\n' >"$ORVALE_INI"
"$probe" hold 3 >"$work/hold.log" &
holder_pid=$!
for _ in $(seq 50); do grep -q held "$work/hold.log" && break; sleep 0.1; done
grep -q held "$work/hold.log" || fail "the test client could not hold the keyboard"
start_app /s
wait_window >/dev/null || exit 1
sleep 0.5
xdotool mousemove 100 100 click 1
xdotool mousemove 200 150 click 1
sleep 0.5
[ "$(grep -c "another client holds the keyboard" "$work/err.log")" = 1 ] ||
  fail "the held keyboard was not told once: $(cat "$work/err.log")"
wait "$holder_pid"
sleep 1
"$probe" grab >"$work/grab.log" && fail "the saver did not take the grabs once they were free"
# Had a click brought up the prompt, this would be the password typed into it.
xdotool type pw
xdotool key Return
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "the prompt was up while another client held the keyboard"
unlock
wait_exit 5
[ "$app_rc" = 0 ] || fail "after the held keyboard the password gave exit code $app_rc"
[ "$(grep -c "another client holds" "$work/err.log")" = 1 ] || fail "said: $(cat "$work/err.log")"

# A password set from the running saver holds at once as one set at the
# start: the window manager can neither hide it nor leave it on another
# desktop, and no other client gets the keyboard or the pointer.
printf '[Screen Saver.Orvale]\nignore mouse=yes\n' >"$ORVALE_INI"
start_app /s
wait_window >/dev/null || exit 1
sleep 0.5
for keys in s alt+p alt+p alt+n p w alt+r p w Return Return; do
  xdotool key "$keys"
  sleep 0.5
done
for _ in $(seq 20); do
  grep -qx "password=3f 05 e7" "$ORVALE_INI" && break
  sleep 0.1
done
grep -qx "password=3f 05 e7" "$ORVALE_INI" || fail "the password was not set: $(cat "$ORVALE_INI")"
holds "the password set while saving"
while read -r wakes what; do
  [ -z "$what" ] && continue
  id=$(shown_window) || fail "no window before $what"
  # shellcheck disable=SC2086
  ${what//WINDOW/$id}
  sleep 0.5
  "$probe" grab >"$work/grab.log" && fail "after '$what' another client could grab: $(cat "$work/grab.log")"
  if [ "$wakes" = yes ]; then
    xdotool key Escape
    sleep 0.3
  fi
  holds "'$what' after a late password"
done <<'ATTACKS'
no  xdotool set_desktop 1
no  wmctrl -s 1
yes xdotool key super+d
no  wmctrl -k on
no  xdotool windowunmap WINDOW
no  xdotool windowminimize WINDOW
ATTACKS
xdotool set_desktop 0
unlock
wait_exit 5
[ "$app_rc" = 0 ] || fail "the late password ended it with exit code $app_rc; stderr: $(cat "$work/err.log")"

# Without a password a search for a value that takes long shows the black
# window first, and a key ends the search and the saver.
rm -f "$ORVALE_INI"
start_app /s -b123
wait_window >/dev/null || exit 1
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "-b123 ended by itself"
xdotool key space
wait_exit 2
[ "$app_rc" = 0 ] || fail "a key during -b gave exit code $app_rc; stderr: $(cat "$work/err.log")"
echo "PASS"
