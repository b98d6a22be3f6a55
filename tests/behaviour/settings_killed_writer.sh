#!/usr/bin/env bash
# A saver killed (kill -9) while it writes its settings leaves the settings
# file whole, either as it was or as it was to be, and no temporary copy of
# it: the text is written into an unnamed file, and what a writer killed
# between naming and renaming it leaves goes with the next write.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
headless_home 64x48x8

runs=${KILL_RUNS:-200}
before='[Screen Saver.Orvale]
; kept byte for byte
password=6b 0e 51 2f
hide mouse=yes
version=1.0.6.2
'
printf '%s' "$before" >"$ORVALE_INI"
# Hot keys T and t switch the trace setting on and off: each one a write.
for _ in $(seq 2000); do printf 'key T\nkey t\n'; done >"$work/script"
export ORVALE_SCRIPT="$work/script"

temporaries() { find "$work" -maxdepth 1 -name '.control.ini.*' | wc -l; }

seen=0
for i in $(seq "$runs"); do
  "$orvale" /s 2>"$work/err" &
  pid=$!
  # Somewhere within the first writes, a different moment every run.
  sleep "0.0$((RANDOM % 6 + 1))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  text=$(cat "$ORVALE_INI")
  [ "$text" = "${before%$'\n'}" ] || [ "$text" = "${before%$'\n'}"$'\n'"trace=yes" ] ||
    fail "run $i left the settings file as: $text"
  seen=$((seen + $(temporaries)))
done
# Between naming the file and the rename the window is two system calls
# wide; whatever a kill left there, the next write removes.
printf 'key T\nkey t\n' >"$work/script"
"$orvale" /s 2>"$work/err" || true
[ "$(temporaries)" = 0 ] || fail "temporary settings files left: $(find "$work" -name '.control.ini.*')"
echo "$runs kills during settings writes: the file stayed whole, $seen temporary files seen after a kill, none after the next write"
echo "PASS"
