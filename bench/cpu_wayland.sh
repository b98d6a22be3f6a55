#!/usr/bin/env bash
# The saver on a Wayland compositor beside the same saver on an X server:
# whole-process CPU (the saver and the headless sway with its pixman
# renderer, against the saver and Xvfb), the saver's peak memory and the
# time from start to the first picture, at the same size, a few runs each. The seed is fixed (SEED,
# default 5) so that the runs draw the same effects. SDL_SURFACE=1 has the
# saver present through SDL's own window surface (OpenGL) instead of its
# shared-memory buffers, for the comparison.
#   bench/cpu_wayland.sh [BUILD_DIR] [SECONDS] [WIDTHxHEIGHT] [RUNS]
set -u
build=${1:-build}
seconds=${2:-20}
size=${3:-1280x720}
runs=${4:-3}
seed=${SEED:-5}
orvale=$(realpath "$build/orvale")
timer=$(realpath "$build/first_picture")
[ -x "$orvale" ] && [ -x "$timer" ] || { echo "build $orvale and $timer first" >&2; exit 1; }
command -v bc >/dev/null || { echo "bc is not installed" >&2; exit 1; }
here=$(dirname "$(realpath "$0")")
hz=$(getconf CLK_TCK)
w=${size%x*}
h=${size#*x}

# user + system clock ticks of a process so far
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The share of one core that processes $2... used over $1 seconds, after a
# start of 2 s.
cpu_of() {
  local span=$1 before=0 after=0 p
  shift
  sleep 2
  for p in "$@"; do before=$((before + $(ticks "$p"))); done
  sleep "$span"
  for p in "$@"; do after=$((after + $(ticks "$p"))); done
  echo "($after - $before) * 100 / $hz / $span" | bc -l
}

# The saver's peak memory so far in MB (the newest process of that name:
# a wrapper may start it).
peak_of() {
  local pid
  pid=$(pgrep -n -x orvale) || { echo 0; return; }
  awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status" 2>/dev/null || echo 0
}

# Each side in a shell of its own, so that the helpers' cleanups stay apart.
wayland_side() (
  source "$here/../tests/e2e/wayland.bash"
  start_sway "$size"
  local cx=$((w / 2)) cy=$((h / 2)) all_ms="" all_cpu="" all_mb=""
  for _ in $(seq "$runs"); do
    # First picture: the centre pixel, through grim, until it is not the
    # white background.
    local t0 ms
    t0=$(date +%s%N)
    start_app ${SDL_SURFACE:+SDL_FRAMEBUFFER_ACCELERATION=1} "$orvale" /s "-r$seed"
    while :; do
      as_user grim -g "$cx,$cy 1x1" -t ppm - 2>/dev/null | tail -c 3 | od -An -tx1 | grep -q 'ff ff ff' || break
      kill -0 "$app_pid" 2>/dev/null || fail "the saver ended: $(cat "$work/err.log")"
    done
    ms=$((($(date +%s%N) - t0) / 1000000))
    all_ms="$all_ms $ms"
    all_cpu="$all_cpu $(printf '%.1f' "$(cpu_of "$seconds" "$app_pid" "$sway_pid")")"
    all_mb="$all_mb $(peak_of)"
    kill -TERM "$app_pid"
    wait_exit 5
  done
  echo "sway (headless, pixman${SDL_SURFACE:+, through SDL_FRAMEBUFFER_ACCELERATION=1}) $size: first picture$all_ms ms; CPU (saver + sway)$all_cpu %; saver peak$all_mb MB"
)

x11_side() (
  source "$here/../tests/e2e/x11.bash"
  screen_w=$w
  screen_h=$h
  start_x
  export HOME=$work
  local all_ms="" all_cpu="" all_mb="" ms
  for _ in $(seq "$runs"); do
    ms=$("$timer" "$orvale" /s) || fail "no picture: $(cat "$work/err.log" 2>/dev/null)"
    all_ms="$all_ms $ms"
    sleep 0.3
  done
  for _ in $(seq "$runs"); do
    start_app /s "-r$seed"
    all_cpu="$all_cpu $(printf '%.1f' "$(cpu_of "$seconds" "$app_pid" "$xvfb_pid")")"
    all_mb="$all_mb $(peak_of)"
    kill -TERM "$app_pid"
    wait_exit 5
  done
  echo "Xvfb $size: first picture$all_ms ms; CPU (saver + Xvfb)$all_cpu %; saver peak$all_mb MB"
)

wayland_side
x11_side
