#!/usr/bin/env bash
# Two monitors on one X screen under the real daemon, which hands every
# monitor a window and a copy of its own: with the page's default layout
# both monitors show a picture; with "The primary monitor only" ticked the
# primary one does and the other stays black. Every copy ends cleanly.
#
# Xorg needs root here (or a console login); anyone else skips the test.
built=$(realpath "$1")
source "$(dirname "$0")/x11.bash"
skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "Xorg with the dummy driver needs root"
source "$(dirname "$0")/xss.bash"
page=$(dirname "$0")/../../dist/orvale.xml
settle_s=${XSS_SETTLE:-2}
args() { python3 "$(dirname "$0")/xss_page_args.py" "$page" "$@" || fail "the page has no such setting: $*"; }
xss_programs "$orvale $(args displays=each) -r5" "$orvale $(args displays=primary) -r5"

start_two_monitors
start_daemon
# Pixels of a colour neither black nor white on a monitor ("X0 Y0 X1 Y1").
picture() { region_colours "$@" | awk '{ print $3 }'; }
for n in 1 2; do
  activate "$n" 2
  # Long enough for a picture of either copy to grow.
  for _ in $(seq 50); do
    l=$(picture "${left[@]}")
    r=$(picture "${right[@]}")
    [ "$l" -gt 1000 ] && { [ "$n" = 2 ] || [ "$r" -gt 1000 ]; } && break
    sleep 0.1
  done
  [ "$l" -gt 1000 ] || fail "program $n: the primary monitor shows no picture ($l pixels)"
  if [ "$n" = 1 ]; then
    [ "$r" -gt 1000 ] || fail "each monitor: the second monitor shows no picture ($r pixels)"
  else
    sleep 1
    r=$(picture "${right[@]}")
    [ "$r" = 0 ] || fail "the primary monitor only: the second monitor shows $r pixels of colour"
  fi
  echo "program $n: $l pixels of picture on the primary monitor, $r on the second"
  sleep "$settle_s"
  wake 2 >/dev/null || exit 1
  check_ends 1 "program $n"
done
stop_daemon
echo PASS
