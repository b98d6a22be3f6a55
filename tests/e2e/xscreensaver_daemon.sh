#!/usr/bin/env bash
# Under the real xscreensaver daemon: activated, the saver draws the
# kaleidoscope into the window xscreensaver hands over; a relative mouse
# move ends it with exit code 0 and nothing on standard error, about as
# soon as xscreensaver's own kaleidescope, run after run. With two X
# screens xscreensaver runs two copies, one a window, and both draw.
#
# xscreensaver refuses to run programs as root, so as root (CI) it runs as
# the unprivileged user nobody; anyone else runs it as themselves. The
# program it runs is a copy in the daemon's own directory, which that user
# can read wherever the checkout is (a home of mode 0700, say).
built=$(realpath "$1")
source "$(dirname "$0")/x11.bash"

runs=${XSS_RUNS:-20}          # saver runs, each activated and ended
kaleidescope_runs=${XSS_KALEIDESCOPE_RUNS:-5}
end_bound_ms=5000             # far above either program's time; a hang fails
# xscreensaver takes no notice of the mouse for a moment after it blanks.
settle_s=${XSS_SETTLE:-2}
# The saver's random seed: some effects start in a single band of colour for
# a while, which the look at the screen below would not tell from a message.
seed=${XSS_SEED:-5}

command -v xscreensaver >/dev/null || fail "xscreensaver is not installed (package xscreensaver)"
command -v xscreensaver-command >/dev/null || fail "xscreensaver-command is not installed"
command -v setpriv >/dev/null || fail "setpriv is not installed (package util-linux)"
[ -x /usr/libexec/xscreensaver/kaleidescope ] ||
  fail "xscreensaver's kaleidescope is not installed (package xscreensaver-data-extra)"

# The daemon's home: its settings, the hack wrapper, what the runs leave.
xss=$work/xss
mkdir -p "$xss/home" "$xss/run" "$xss/tmp" "$xss/runs" "$xss/bin"
chmod 700 "$xss/run"
orvale=$xss/bin/orvale
install -m 755 "$built" "$orvale" || fail "cannot copy $built into the daemon's directory"
as_user=()
if [ "$(id -u)" = 0 ]; then
  nobody=$(id -u nobody 2>/dev/null) || fail "there is no user nobody to run xscreensaver as"
  as_user=(setpriv --reuid="$nobody" --regid="$(id -g nobody)" --clear-groups)
  chmod 711 "$work"
  chown -R nobody: "$xss"
  "${as_user[@]}" test -x "$orvale" || fail "the user nobody cannot run the copy $orvale"
fi

# Runs a command as the daemon's user, in the daemon's environment.
as_daemon() {
  "${as_user[@]}" env -i PATH="/usr/bin:/bin" HOME="$xss/home" DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$xss/run" TEMP="$xss/tmp" ORVALE_INI="$xss/home/control.ini" \
    ASAN_OPTIONS="$ASAN_OPTIONS" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"
}

# xscreensaver starts its programs and sends them SIGTERM when it wakes;
# the exit code goes to it alone, and it does not wait for it at that moment.
# So each program runs under this wrapper, which passes SIGTERM on and keeps
# the exit code, the standard error and the moment of the end.
cat >"$xss/hack" <<EOF
#!/bin/sh
"\$@" 2>"$xss/runs/err.\$\$" &
child=\$!
echo "\$child" >"$xss/runs/up.\$\$"
trap 'kill -TERM \$child 2>/dev/null' TERM
while :; do
  wait \$child
  rc=\$?
  kill -0 \$child 2>/dev/null || break
done
echo "\$rc" >"$xss/runs/end.\$\$"
EOF
chmod 755 "$xss/hack"
cat >"$xss/home/.xscreensaver" <<EOF
timeout: 0:30:00
cycle: 0:00:00
lock: False
splash: False
fade: False
unfade: False
dpmsEnabled: False
grabDesktopImages: False
mode: one
selected: 0
programs: \\
  $xss/hack kaleidescope -root \\n\\
  $xss/hack $orvale -root -r$seed \\n
EOF
[ "$(id -u)" = 0 ] && chown -R nobody: "$xss"

daemon_pid=""
stop_daemon() {
  [ -n "$daemon_pid" ] && kill -TERM "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  daemon_pid=""
  # Programs whose daemon is gone: their wrappers wrote their pids.
  for f in "$xss"/runs/up.*; do
    [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null
  done
}
trap 'stop_daemon; cleanup' EXIT

start_daemon() {
  as_daemon xscreensaver -no-splash -verbose >"$xss/daemon.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 100); do
    as_daemon xscreensaver-command -time >/dev/null 2>&1 && return 0
    kill -0 "$daemon_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "xscreensaver did not start: $(tail -n 5 "$xss/daemon.log")"
}

# Activates program $1 of the list and waits until $2 copies of it run.
activate() {
  rm -f "$xss"/runs/*
  as_daemon xscreensaver-command -select "$1" >/dev/null 2>&1 || fail "xscreensaver-command -select $1 failed"
  for _ in $(seq 100); do
    [ "$(find "$xss/runs" -name 'up.*' | wc -l)" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "xscreensaver started no program $1: $(tail -n 5 "$xss/daemon.log")"
}

# Waits until screen $1 shows a picture of many colours; fails after 10 s.
wait_drawn() {
  local drawn colours
  for _ in $(seq 100); do
    read -r drawn colours < <(drawn_pixels "$1")
    # A twentieth of the screen, in more colours than one band of lines.
    [ "$drawn" -ge $((screen_w * screen_h / 20)) ] && [ "$colours" -ge 8 ] && return 0
    sleep 0.1
  done
  fail "screen $1 shows no kaleidoscope: $drawn pixels drawn in $colours colours"
}

# Moves the mouse a little, as a user would, and waits until $1 programs
# have ended; prints the milliseconds that took.
wake() {
  # A program that is gone already would seem to end at once.
  [ "$(find "$xss/runs" -name 'end.*' | wc -l)" = 0 ] ||
    fail "a program ended before the wake: $(cat "$xss"/runs/err.* 2>/dev/null | head -n 3)"
  local start=$EPOCHREALTIME
  xdotool mousemove_relative -- 25 -15
  local limit=$((end_bound_ms / 10))
  for _ in $(seq "$limit"); do
    [ "$(find "$xss/runs" -name 'end.*' | wc -l)" -ge "$1" ] && break
    sleep 0.01
  done
  local end=$EPOCHREALTIME
  [ "$(find "$xss/runs" -name 'end.*' | wc -l)" -ge "$1" ] ||
    fail "the programs did not end within ${end_bound_ms} ms of the wake; $(tail -n 3 "$xss/daemon.log")"
  echo $(((${end/./} - ${start/./}) / 1000))
}

# Every program of the last activation ended with exit code 0 and nothing
# on standard error.
check_ends() {
  local f pid
  for f in "$xss"/runs/end.*; do
    pid=${f##*.}
    [ "$(cat "$f")" = 0 ] || fail "$2: run $1 ended with exit code $(cat "$f"): $(cat "$xss/runs/err.$pid")"
    [ -s "$xss/runs/err.$pid" ] && fail "$2: run $1 wrote on standard error: $(cat "$xss/runs/err.$pid")"
  done
  return 0
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start_x 1
start_daemon
orvale_ms=()
kaleidescope_ms=()
for ((run = 1; run <= runs; run++)); do
  activate 2 1
  # The first run looks at the picture; the others take it on trust.
  [ "$run" = 1 ] && wait_drawn 0
  sleep "$settle_s"
  orvale_ms+=("$(wake 1)") || exit 1
  check_ends "$run" orvale
  if [ "$run" -le "$kaleidescope_runs" ]; then
    activate 1 1
    sleep "$settle_s"
    kaleidescope_ms+=("$(wake 1)") || exit 1
  fi
done
stop_daemon
echo "orvale: $runs of $runs runs ended cleanly; ms from the wake to the end: ${orvale_ms[*]}" \
  "(median $(median <<<"${orvale_ms[*]}"))"
echo "kaleidescope: ms from the wake to the end: ${kaleidescope_ms[*]}" \
  "(median $(median <<<"${kaleidescope_ms[*]}"))"

# Two X screens: xscreensaver runs a copy on each, each in its own window.
kill -TERM "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
start_x 2
start_daemon
activate 2 2
wait_drawn 0
wait_drawn 1
sleep "$settle_s"
two_ms=$(wake 2) || exit 1
check_ends 1 "two screens"
echo "two screens: both copies drew and ended cleanly in $two_ms ms"
echo "PASS"
