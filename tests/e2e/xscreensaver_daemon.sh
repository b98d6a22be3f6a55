#!/usr/bin/env bash
# Under the real xscreensaver daemon: activated, the saver draws the
# kaleidoscope into the window xscreensaver hands over; a relative mouse
# move ends it with exit code 0 and nothing on standard error, about as
# soon as xscreensaver's own kaleidescope, run after run. With two X
# screens xscreensaver runs two copies, one a window, and both draw. The
# daemon, its user and the wrapper of its programs: xss.bash.
built=$(realpath "$1")
source "$(dirname "$0")/x11.bash"
source "$(dirname "$0")/xss.bash"

runs=${XSS_RUNS:-20}          # saver runs, each activated and ended
kaleidescope_runs=${XSS_KALEIDESCOPE_RUNS:-5}
# xscreensaver takes no notice of the mouse for a moment after it blanks.
settle_s=${XSS_SETTLE:-2}
# The saver's random seed: some effects start in a single band of colour for
# a while, which the look at the screen below would not tell from a message.
seed=${XSS_SEED:-5}

xss_programs "kaleidescope -root" "$orvale -root -r$seed"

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
