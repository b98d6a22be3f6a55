#!/usr/bin/env bash
# xscreensaver's arguments ("-root", "-window-id ID", $XSCREENSAVER_WINDOW,
# and -fps, -no-fps, -install, -delay N, -visual V, which every xscreensaver
# program takes, and the host's -displays L, -depth B, -speed F) never reach
# the saver, whose options are substrings
# ("-root" holds "-r", "-delay" holds "-d"), and a run under xscreensaver
# saves when no mode is given. Seen in the trace: the seed line shows which
# "-r" the saver read.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
# Developer mode (KR) keeps the trace when the saver ends.
headless_home 96x72x8
export KR=1
printf 'at 1500\nkey esc\n' >"$work/script"
export ORVALE_SCRIPT="$work/script"
failures=0

# env: the value of XSCREENSAVER_WINDOW, or - for none; then the arguments
# and the seed the trace must show.
while read -r env seed args; do
  [ -z "$env" ] && continue
  rm -f "$work/tmp/"*
  if [ "$env" = - ]; then
    # shellcheck disable=SC2086
    timeout 120 "$orvale" $args >/dev/null 2>"$work/err"
  else
    # shellcheck disable=SC2086
    XSCREENSAVER_WINDOW=$env timeout 120 "$orvale" $args >/dev/null 2>"$work/err"
  fi
  rc=$?
  trace=$(cat "$work/tmp/"*trace.txt 2>/dev/null | tr -d '\r')
  if [ "$rc" != 0 ]; then
    echo "FAIL: [$env] $args: exit code $rc: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  elif ! grep -q "app.rand.seed() = $seed\$" <<<"$trace"; then
    echo "FAIL: [$env] $args: no seed $seed in the trace: $(head -n1 <<<"$trace")" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
-          42  -root -l -r42
-          42  -l -r42 -root
-          42  --root -l -r42
-          7   -window-id 0x2a00007 -l -r7
-          7   -l -window-id 44040199 -r7
-          9   -root -window-id 0x2a00007 -l -r9
0x2a00007  5   -l -r5
0x2a00007  5   -root -l -r5
0x2a00007  6   /s -l -r6
-          42  -root -visual -r9 -l -r42
-          42  -root --visual -r9 -l -r42
-          42  -root -fps -no-fps -install -delay 20000 -visual default -l -r42
-          8   -window-id 0x2a00007 --fps --delay 100 --install -l -r8
-          42  -root --displays span --depth 24 --speed 2 -l -r42
-          42  -root -displays primary -depth 8 -speed 0.5 -l -r42
CASES

# "-d" keeps the trace when an effect ends: the start-up's seed line is
# still there after the first effect's minute only if the saver saw a "-d".
printf 'at 65000\nkey esc\n' >"$work/script"
for args in "-root -delay 20000 -l -r42:0" "-root --displays each --depth 24 -l -r42:0" "/s -d -l -r42:1"; do
  rm -f "$work/tmp/"*
  timeout 120 "$orvale" ${args%:*} >/dev/null 2>"$work/err"
  rc=$?
  kept=$(grep -c 'app.rand.seed() = 42' "$work/tmp/trace.txt" 2>/dev/null)
  if [ "$rc" != 0 ] || [ "${kept:-0}" != "${args#*:}" ]; then
    echo "FAIL: ${args%:*}: exit code $rc, the seed line kept ${kept:-0} times: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || exit 1
echo "PASS"
