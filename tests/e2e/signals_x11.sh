#!/usr/bin/env bash
# Signals from outside end a running saver at once with exit code 0 and take
# its window away, as a session manager or xscreensaver expects: SIGTERM,
# SIGINT and SIGHUP through the backend, and the fault signals through the
# saver's traps, which may do nothing inside the signal but write the trace.
orvale=$1
source "$(dirname "$0")/x11.bash"

# How many times each fault signal is sent; a fault path that talks to the X
# server from inside the signal fails now and then, not every time.
fault_runs=${FAULT_RUNS:-20}

start_x
ulimit -c 0  # a run that dumps core shows as exit code 134 or 139 all the same

# Sends $1 to a saver that has been drawing for a moment, then checks the end.
signal_run() {
  local sig=$1
  start_app /s -l
  wait_window >/dev/null || exit 1
  sleep "${2:-0.5}"  # the signal must not wait for the effect
  kill -"$sig" "$app_pid"
  wait_exit 3
  [ "$app_rc" = 0 ] || fail "SIG$sig gave exit code $app_rc; stderr: $(cat "$work/err.log")"
  [ -s "$work/err.log" ] && fail "SIG$sig left words on standard error: $(cat "$work/err.log")"
  [ -z "$(xdotool search --name 'Orvale ScreenSaver' 2>/dev/null)" ] || fail "the window outlived SIG$sig"
}

for sig in TERM INT HUP; do
  signal_run "$sig"
done

for sig in SEGV BUS FPE; do
  for i in $(seq "$fault_runs"); do
    rm -f "$TEMP/trace.txt"
    # Vary the moment, so that the signal meets the drawing, the presenting
    # and the waits.
    signal_run "$sig" "0.$((i % 5))"
    grep -q "Error caught by signal" "$TEMP/trace.txt" || fail "SIG$sig (run $i) left no trace line"
  done
  echo "SIG$sig: $fault_runs of $fault_runs runs ended with exit code 0"
done
echo "PASS"
