# Shared by the tests under the real xscreensaver daemon: its home, a copy
# of the program it may run ($orvale, from $built), a wrapper that keeps
# each program's exit code, standard error, end and trace directory, and the
# daemon's start, activation and wake. Sourced after x11.bash.
#
# xscreensaver refuses to run programs as root, so as root (CI) it runs as
# the unprivileged user nobody; anyone else runs it as themselves. The
# program it runs is a copy in the daemon's own directory, which that user
# can read wherever the checkout is (a home of mode 0700, say).

end_bound_ms=${end_bound_ms:-5000}  # far above any program's time; a hang fails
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
# the exit code, the standard error and the moment of the end; its trace
# goes into a directory of its own.
cat >"$xss/hack" <<EOF
#!/bin/sh
mkdir -p "$xss/runs/tmp.\$\$"
TEMP="$xss/runs/tmp.\$\$" "\$@" 2>"$xss/runs/err.\$\$" &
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

# Writes the daemon's settings with the programs given, one argument each
# (a command line, which the wrapper goes in front of), numbered from 1 for
# activate.
xss_programs() {
  {
    printf '%s\n' "timeout: 0:30:00" "cycle: 0:00:00" "lock: False" "splash: False" "fade: False" \
      "unfade: False" "dpmsEnabled: False" "grabDesktopImages: False" "mode: one" "selected: 0" 'programs: \'
    local p
    for p in "$@"; do printf '  %s %s \\n\\\n' "$xss/hack" "$p"; done
    echo
  } >"$xss/home/.xscreensaver"
  [ "$(id -u)" = 0 ] && chown -R nobody: "$xss"
  return 0
}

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
  rm -rf "$xss"/runs/*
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

