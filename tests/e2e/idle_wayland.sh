#!/usr/bin/env bash
# The idle start on a Wayland compositor, as the README gives it: swayidle
# runs `orvale /s` after N idle seconds; input ends the saver, and it starts
# again after the next idle period.
orvale=$1
source "$(dirname "$0")/wayland.bash"
command -v swayidle >/dev/null || fail "swayidle is not installed (package swayidle)"

start_sway
start_input
input move 320 240

# The saver's pid, once exactly one runs; fails after $1 seconds.
saver_pid() {
  local pid
  for _ in $(seq $(($1 * 10))); do
    pid=$(pgrep -f -x "$orvale /s -r5" | head -n1)
    [ -n "$pid" ] && [ "$(pgrep -c -f -x "$orvale /s -r5")" = 1 ] && echo "$pid" && return 0
    sleep 0.1
  done
  return 1
}

start_app swayidle -w timeout 2 "$orvale /s -r5"
idle_pid=$app_pid
sleep 1
[ -z "$(pgrep -f -x "$orvale /s -r5")" ] || fail "the saver started before the session was idle"
first=$(saver_pid 5) || fail "no saver 5 s after the session went idle; swayidle: $(cat "$work/err.log")"
wait_windows
wait_picture
wtype_keys -k space
for _ in $(seq 30); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && fail "a key did not end the saver that swayidle started"
second=$(saver_pid 6) || fail "the saver did not start again after the next idle period"
[ "$second" != "$first" ] || fail "the same saver is still running"
wait_windows
input move 330 240
input move 420 240
for _ in $(seq 30); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "a jump of the pointer did not end the second saver"
kill -0 "$idle_pid" 2>/dev/null || fail "swayidle ended: $(cat "$work/err.log")"
kill "$idle_pid"
echo "PASS"
