#!/usr/bin/env bash
# The settings of the xscreensaver page, ticked in the page's own terms and
# turned into a command line as xscreensaver's settings dialog does, under
# the real daemon: "Show frame rate" puts the white-on-black figures in the
# bottom-left corner; "True colour" and "256 colours" run the saver on a
# display of those bits (the parameters its trace shows for the seed are
# those of a run of that depth, and not of the other); a speed factor off
# its default reaches the saver, which runs and ends cleanly. Each run
# draws, and ends with exit code 0 and nothing on standard error. (The
# primary monitor only: xscreensaver_monitors.sh.)
built=$(realpath "$1")
source "$(dirname "$0")/x11.bash"
source "$(dirname "$0")/xss.bash"
page=$(dirname "$0")/../../dist/orvale.xml
settle_s=${XSS_SETTLE:-2}
seed=5
command -v python3 >/dev/null || fail "python3 is not installed"

args() { python3 "$(dirname "$0")/xss_page_args.py" "$page" "$@" || fail "the page has no such setting: $*"; }
# name | settings in the page's terms
cases=(
  "fps|showfps=true"
  "truecolour|depth=24"
  "palette|depth=8"
  "speed|speed=4"
)
programs=()
for c in "${cases[@]}"; do
  line="$orvale $(args ${c#*|}) -r$seed -l"
  programs+=("$line")
  echo "${c%%|*}: $line"
done
xss_programs "${programs[@]}"

# The parameters of the first effect, as the trace of a headless run of
# this seed on a display of the X screen's size and $1 bits writes them.
headless_params() {
  local dir=$work/headless$1
  mkdir -p "$dir"
  printf 'at 500\nkey esc\n' >"$dir/script"
  env -u KR KR=1 ORVALE_VIDEO=headless ORVALE_SCREEN="${screen_w}x${screen_h}x$1" ORVALE_SCRIPT="$dir/script" \
    ORVALE_INI="$dir/control.ini" TEMP="$dir" XDG_RUNTIME_DIR="$dir" "$built" -r$seed -l /s >/dev/null 2>&1
  grep -a -m1 '^rotes' "$dir/trace.txt" | tr -d '\r'
}
# The same line from the trace of the copy running under the daemon.
daemon_params() {
  local t
  for _ in $(seq 50); do
    t=$(find "$xss/runs" -name trace.txt | head -n1)
    [ -n "$t" ] && grep -qa '^rotes' "$t" && break
    sleep 0.1
  done
  [ -n "$t" ] || fail "the copy under the daemon wrote no trace"
  grep -a -m1 '^rotes' "$t" | tr -d '\r'
}
params8=$(headless_params 8)
params24=$(headless_params 24)
[ -n "$params8" ] && [ -n "$params24" ] || fail "the headless runs traced no parameters"
[ "$params8" != "$params24" ] || fail "the seed gives the same parameters at both depths: pick another"

start_x 1
start_daemon
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  name=${c%%|*}
  activate "$n" 1
  wait_drawn 0
  case $name in
    fps)
      # The box of figures: white ink on black paper, nothing else.
      for _ in $(seq 30); do
        read -r white black other < <(region_colours 0 $((screen_h - 10)) 24 "$screen_h")
        [ "$white" -gt 0 ] && [ "$other" = 0 ] && break
        sleep 0.1
      done
      [ "$white" -gt 0 ] && [ "$other" = 0 ] ||
        fail "fps: no figures in the corner ($white white, $black black, $other other pixels)"
      ;;
    truecolour | palette)
      got=$(daemon_params)
      want=$params24
      [ "$name" = palette ] && want=$params8
      [ "$got" = "$want" ] || fail "$name: the saver ran with the parameters '$got', not '$want'"
      ;;
  esac
  sleep "$settle_s"
  wake 1 >/dev/null || exit 1
  check_ends 1 "$name"
  echo "$name: as ticked"
done
stop_daemon
echo PASS
