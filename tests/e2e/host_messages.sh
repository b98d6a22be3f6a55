#!/usr/bin/env bash
# What the host says before the saver runs, and its exit code: the usage and
# the version on standard output, the missing display, a window id that
# names no window, bad xscreensaver options, and a headless run with no
# script, which runs until SIGTERM.
set -u
orvale=$1
source "$(dirname "$0")/x11.bash"
start_x
x_display=$DISPLAY
unset DISPLAY WAYLAND_DISPLAY ORVALE_VIDEO SDL_VIDEODRIVER
failures=0
bad() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
version=$(sed -n 's/.*version_text = "\(.*\)";.*/\1/p' "$(dirname "$0")/../../src/res/resources.h")
[ -n "$version" ] || bad "no version_text in src/res/resources.h"

# Columns, split on '|': environment (NAME=value, space separated, or -),
# arguments, exit code, the stream that must hold the text (out or err; the
# other one stays empty), the text: a whole first line, or a start when it
# ends in '*'. @X@ stands for the test's X display. No case here may get as
# far as saving: it would run on and time out.
while IFS='|' read -r env args code stream text; do
  [ -z "$code" ] && continue
  env=${env//@X@/$x_display}
  text=${text//@VERSION@/$version}
  text=${text//@X@/$x_display}
  # shellcheck disable=SC2086
  if [ "$env" = - ]; then
    timeout 20 "$orvale" $args >"$work/out" 2>"$work/err"
  else
    timeout 20 env $env "$orvale" $args >"$work/out" 2>"$work/err"
  fi
  rc=$?
  other=err
  [ "$stream" = err ] && other=out
  first=$(head -n1 "$work/$stream")
  what="[$env] '$args'"
  [ "$rc" = "$code" ] || bad "$what: exit code $rc, not $code; $(cat "$work/err")"
  if [[ "$text" == *'*' ]]; then
    [[ "$first" == "${text%\*}"* ]] || bad "$what: $stream starts '$first', not '${text%\*}'"
  else
    [ "$first" = "$text" ] || bad "$what: $stream says '$first', not '$text'"
  fi
  [ -s "$work/$other" ] && bad "$what: $other is not empty: $(cat "$work/$other")"
done <<'CASES'
-|--help|0|out|Usage: orvale [MODE] [SWITCHES]
-|-h|0|out|Usage: orvale [MODE] [SWITCHES]
-|/s --help -l|0|out|Usage: orvale [MODE] [SWITCHES]
-|--version|0|out|orvale @VERSION@
-|/s -r5 --version|0|out|orvale @VERSION@
-|/s|1|err|orvale: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set); set ORVALE_VIDEO=headless to render without one
-||1|err|orvale: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set); set ORVALE_VIDEO=headless to render without one
-|-root|1|err|orvale: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set); set ORVALE_VIDEO=headless to render without one
DISPLAY= WAYLAND_DISPLAY=|/a|1|err|orvale: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set); set ORVALE_VIDEO=headless to render without one
DISPLAY=:987|/s|1|err|orvale: cannot open the display ":987": *
DISPLAY=@X@|-window-id 0x123|2|err|orvale: no X window 0x123 on display @X@
DISPLAY=@X@|/s -window-id 0x123 -fps|2|err|orvale: no X window 0x123 on display @X@
DISPLAY=@X@ XSCREENSAVER_WINDOW=0x123|-root|2|err|orvale: no X window 0x123 on display @X@
DISPLAY=@X@|/s --version|0|out|orvale @VERSION@
ORVALE_VIDEO=headless|/s -delay|2|err|orvale: -delay needs a number of microseconds, as in -delay 20000
ORVALE_VIDEO=headless|-root -delay 2x|2|err|orvale: -delay needs a number of microseconds, as in -delay 20000
ORVALE_VIDEO=headless|-root -visual|2|err|orvale: -visual needs a visual, as in -visual default
ORVALE_VIDEO=headless|-window-id|2|err|orvale: -window-id needs an X window id, as in -window-id 0x2a00007
ORVALE_VIDEO=headless|-window-id 0|2|err|orvale: -window-id needs an X window id, as in -window-id 0x2a00007
CASES

# A standard output that takes nothing (a full disk, here /dev/full) is an
# error, not the answer given.
[ -c /dev/full ] || bad "no /dev/full to write to"
for args in --help --version "/s --version"; do
  # shellcheck disable=SC2086
  timeout 20 "$orvale" $args >/dev/full 2>"$work/err"
  rc=$?
  [ "$rc" = 1 ] || bad "'$args' to a full standard output: exit code $rc, not 1"
  [[ "$(head -n1 "$work/err")" == "orvale: cannot write to standard output: "* ]] ||
    bad "'$args' to a full standard output said: $(cat "$work/err")"
done

# Without the usage's trailing lines a reader would miss these.
"$orvale" --help >"$work/usage"
for word in /s /a /p -r -l ORVALE_VIDEO ORVALE_SCREEN ORVALE_SCRIPT ORVALE_INI TEMP KR control.ini F5 -root; do
  grep -q -- "$word" "$work/usage" || bad "the usage does not mention $word"
done

# Headless with no script: one line on standard error, then it runs, on the
# real clock and without a core to itself, until SIGTERM ends it with exit
# code 0.
ORVALE_VIDEO=headless "$orvale" /s >"$work/out" 2>"$work/err" &
app_pid=$!
sleep 2
if kill -0 "$app_pid" 2>/dev/null; then
  ticks=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
  kill -TERM "$app_pid"
  wait_exit 3
  [ "$app_rc" = 0 ] || bad "headless without a script: exit code $app_rc after SIGTERM"
  # Two seconds of clock ticks (100 a second) would be a core kept busy.
  [ "$ticks" -lt 100 ] || bad "headless without a script used $ticks ticks of CPU in 2 s"
else
  wait_exit 1
  bad "headless without a script ended by itself with exit code $app_rc: $(cat "$work/err")"
fi
[ "$(cat "$work/err")" = "orvale: headless with no input script: running until SIGTERM, or for 10 minutes" ] ||
  bad "headless without a script said: $(cat "$work/err")"
[ -s "$work/out" ] && bad "headless without a script wrote on standard output: $(cat "$work/out")"

[ "$failures" = 0 ] || exit 1
echo "PASS"
