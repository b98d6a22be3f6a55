#!/usr/bin/env bash
# The saver with a password on a Wayland compositor (a headless sway with two
# outputs): fullscreen on both, the compositor's own key bindings held off
# while it has the keyboard, keys bring up the prompt, a wrong password
# leaves it running, and the password typed there ends it.
orvale=$1
source "$(dirname "$0")/wayland.bash"

# A binding of sway's that a held keyboard must not reach.
sway_config="bindsym Ctrl+Alt+t exec touch $work/home/bound"
start_sway 640x480 640x480
start_input
input move 320 240

# The binding works while nothing holds the keyboard.
wtype_keys -M ctrl -M alt -k t -m alt -m ctrl
sleep 0.3
[ -e "$work/home/bound" ] || fail "sway's binding did not work without the saver"
rm -f "$work/home/bound"

# "pw", scrambled as the settings store it.
printf '[Screen Saver.Orvale]\npassword=3f 05 e7\n' >"$work/config/control.ini"
[ ${#user_spec[@]} -gt 0 ] && chown nobody "$work/config/control.ini"
start_app "$orvale" /s -r5
wait_windows 2
while read -r w h _ _ _ full _; do
  [ "$w $h $full" = "640 480 yes" ] || fail "a window of the saver is ${w}x${h}, fullscreen: $full: $(windows)"
done < <(windows)
sleep 1
wait_picture 1

wtype_keys -M ctrl -M alt -k t -m alt -m ctrl
sleep 0.5
[ -e "$work/home/bound" ] && fail "sway's binding got past the held keyboard"
kill -0 "$app_pid" 2>/dev/null || fail "a key ended the locked saver; stderr: $(cat "$work/err.log")"

# The prompt is up after that key; a wrong password, then the right one.
input type wrong
input key enter
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "a wrong password ended the saver"
input key space
sleep 0.3
input type pw
input key enter
wait_exit 5
[ "$app_rc" = 0 ] || fail "the password: exit code $app_rc; stderr: $(cat "$work/err.log")"
[ -z "$(windows)" ] || fail "a window outlived the saver: $(windows)"
echo "PASS"
