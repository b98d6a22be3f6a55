#!/usr/bin/env bash
# Whole-process CPU of the saver beside two xscreensaver programs of its kind
# (kaleidescope and epicycle, from Debian's xscreensaver-data-extra and
# xscreensaver-data: apt-get install xscreensaver-data-extra), each on a
# private Xvfb of its own, all three running at the same time for the same
# time. Counts the program and its X server; prints the share of one core,
# the ratios, and the saver's peak memory. The saver's effects differ in
# cost, so its random seed is fixed (SEED, default 5) for runs to compare.
#   bench/cpu_vs_peers.sh [BUILD_DIR] [SECONDS] [WIDTHxHEIGHT]
set -u
build=${1:-build}
seconds=${2:-60}
size=${3:-1920x1080}
seed=${SEED:-5}
orvale=$(realpath "$build/orvale")
hacks=/usr/libexec/xscreensaver
for p in "$orvale" "$hacks/kaleidescope" "$hacks/epicycle"; do
  [ -x "$p" ] || { echo "missing $p (build the saver; apt-get install xscreensaver-data-extra)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/run" && chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" TEMP="$work" HOME="$work" ORVALE_INI="$work/control.ini"
export ORVALE_VIDEO=sdl SDL_VIDEODRIVER=x11
unset ORVALE_SCREEN ORVALE_SCRIPT XSCREENSAVER_WINDOW KR

# Starts an X server; sets xvfb to its pid and display to its name.
start_xvfb() {
  local name=$1
  Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp 3>"$work/$name.display" 2>/dev/null &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do
    [ -s "$work/$name.display" ] && break
    sleep 0.1
  done
  display=":$(head -n1 "$work/$name.display")"
}

# user + system clock ticks of a process so far
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

names=(orvale kaleidescope epicycle)
declare -A app xserver
for name in "${names[@]}"; do
  start_xvfb "$name"
  case $name in
    orvale) cmd=("$orvale" /s "-r$seed") ;;
    *) cmd=("$hacks/$name" -root) ;;
  esac
  DISPLAY=$display "${cmd[@]}" >"$work/$name.log" 2>&1 &
  app[$name]=$!
  xserver[$name]=$xvfb
  pids+=("$!")
done
sleep 2  # past the start of every program
declare -A before
for name in "${names[@]}"; do
  before[$name]=$(( $(ticks "${app[$name]}") + $(ticks "${xserver[$name]}") ))
done
start=$(date +%s.%N)
sleep "$seconds"
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)
declare -A cpu
for name in "${names[@]}"; do
  kill -0 "${app[$name]}" 2>/dev/null || { echo "$name ended early: $(cat "$work/$name.log")" >&2; exit 1; }
  now=$(( $(ticks "${app[$name]}") + $(ticks "${xserver[$name]}") ))
  cpu[$name]=$(echo "($now - ${before[$name]}) * 100 / $hz / ($end - $start)" | bc -l)
done
peak=$(awk '/VmHWM/ {print $2}' "/proc/${app[orvale]}/status")
printf '%s, %ss: CPU (program + X server) orvale %.2f %%, kaleidescope %.2f %%, epicycle %.2f %%\n' \
  "$size" "$seconds" "${cpu[orvale]}" "${cpu[kaleidescope]}" "${cpu[epicycle]}"
printf '  orvale / kaleidescope %.2f, orvale / epicycle %.2f; orvale peak memory %d MB\n' \
  "$(echo "${cpu[orvale]} / ${cpu[kaleidescope]}" | bc -l)" "$(echo "${cpu[orvale]} / ${cpu[epicycle]}" | bc -l)" \
  $((peak / 1024))
