#!/usr/bin/env bash
# Whole-process CPU of the saver beside xscreensaver programs of its kind
# (epicycle and qix from Debian's xscreensaver-data, kaleidescope from
# xscreensaver-data-extra), each on a private Xvfb of its own. At every
# screen size all programs run RUNS times over, all at the same time for the
# same time. Counts the program and its X server; prints per size the mean
# share of one core (and its range over the runs), the saver's ratio to
# each peer and its peak memory, then how each one's cost grows per
# megapixel (a least-squares line through the sizes). The saver's effects
# differ in cost, so its random seed is fixed (SEED, default 5).
#   bench/cpu_vs_peers.sh [BUILD_DIR] [SECONDS] [WIDTHxHEIGHT ...]
# Sizes default to 720p, 1080p, 1440p and 4K; RUNS defaults to 3.
set -u
build=${1:-build}
seconds=${2:-60}
shift 2 2>/dev/null || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1280x720 1920x1080 2560x1440 3840x2160)
runs=${RUNS:-3}
seed=${SEED:-5}
orvale=$(realpath "$build/orvale")
hacks=/usr/libexec/xscreensaver
names=(orvale epicycle qix kaleidescope)
for p in "$orvale" "$hacks/epicycle" "$hacks/qix" "$hacks/kaleidescope"; do
  [ -x "$p" ] || {
    echo "missing $p (build the saver; apt-get install xscreensaver-data xscreensaver-data-extra)" >&2
    exit 1
  }
done
for tool in Xvfb bc; do
  command -v $tool >/dev/null || { echo "$tool is not installed (packages xvfb, bc)" >&2; exit 1; }
done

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

# Starts an X server of the size; sets xvfb to its pid and display to its name.
start_xvfb() {
  local tag=$1 size=$2
  Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp 3>"$work/$tag.display" 2>/dev/null &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do
    [ -s "$work/$tag.display" ] && break
    sleep 0.1
  done
  display=":$(head -n1 "$work/$tag.display")"
}

# user + system clock ticks of a process so far
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

hz=$(getconf CLK_TCK)
declare -A mean  # per size and program: the mean share of a core
megapixels=()
for size in "${sizes[@]}"; do
  declare -A app=() xserver=() before=() cpu=()
  pids=()
  for name in "${names[@]}"; do
    for run in $(seq "$runs"); do
      tag=$name.$run
      start_xvfb "$tag" "$size"
      case $name in
        orvale) cmd=("$orvale" /s "-r$seed") ;;
        *) cmd=("$hacks/$name" -root) ;;
      esac
      # The saver runs once per user and runtime directory: a home of its own for each.
      mkdir -p "$work/$tag/run" && chmod 700 "$work/$tag/run"
      DISPLAY=$display HOME="$work/$tag" XDG_RUNTIME_DIR="$work/$tag/run" ORVALE_INI="$work/$tag/control.ini" \
        "${cmd[@]}" >"$work/$tag.log" 2>&1 &
      app[$tag]=$!
      xserver[$tag]=$xvfb
      pids+=("$!")
    done
  done
  sleep 2  # past the start of every program
  for tag in "${!app[@]}"; do
    before[$tag]=$(($(ticks "${app[$tag]}") + $(ticks "${xserver[$tag]}")))
  done
  start=$(date +%s.%N)
  sleep "$seconds"
  end=$(date +%s.%N)
  for tag in "${!app[@]}"; do
    kill -0 "${app[$tag]}" 2>/dev/null || { echo "$tag ended early: $(cat "$work/$tag.log")" >&2; exit 1; }
    now=$(($(ticks "${app[$tag]}") + $(ticks "${xserver[$tag]}")))
    cpu[$tag]=$(echo "($now - ${before[$tag]}) * 100 / $hz / ($end - $start)" | bc -l)
  done
  peak=0
  for run in $(seq "$runs"); do
    p=$(awk '/VmHWM/ {print $2}' "/proc/${app[orvale.$run]}/status")
    [ "$p" -gt "$peak" ] && peak=$p
  done
  line=$(printf '%-10s' "$size")
  for name in "${names[@]}"; do
    sum=0 lo="" hi=""
    for run in $(seq "$runs"); do
      c=${cpu[$name.$run]}
      sum=$(echo "$sum + $c" | bc -l)
      [ -z "$lo" ] || [ "$(echo "$c < $lo" | bc -l)" = 1 ] && lo=$c
      [ -z "$hi" ] || [ "$(echo "$c > $hi" | bc -l)" = 1 ] && hi=$c
    done
    mean[$size.$name]=$(echo "$sum / $runs" | bc -l)
    line+=$(printf '  %s %.2f %% (%.2f-%.2f)' "$name" "${mean[$size.$name]}" "$lo" "$hi")
  done
  echo "$line"
  line="          "
  for name in "${names[@]:1}"; do
    line+=$(printf '  orvale / %s %.2f' "$name" "$(echo "${mean[$size.orvale]} / ${mean[$size.$name]}" | bc -l)")
  done
  printf '%s; orvale peak memory %.1f MB\n' "$line" "$(echo "$peak / 1024" | bc -l)"
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
  w=${size%x*} h=${size#*x}
  megapixels+=("$(echo "$w * $h / 1000000" | bc -l)")
done

# The slope of a least-squares line through (megapixels, CPU %) of a program.
if [ ${#sizes[@]} -gt 1 ]; then
  line="per megapixel (% of a core):"
  for name in "${names[@]}"; do
    n=0 sx=0 sy=0 sxx=0 sxy=0
    for i in "${!sizes[@]}"; do
      x=${megapixels[$i]} y=${mean[${sizes[$i]}.$name]}
      n=$((n + 1))
      sx=$(echo "$sx + $x" | bc -l) sy=$(echo "$sy + $y" | bc -l)
      sxx=$(echo "$sxx + $x * $x" | bc -l) sxy=$(echo "$sxy + $x * $y" | bc -l)
    done
    slope=$(echo "($n * $sxy - $sx * $sy) / ($n * $sxx - $sx * $sx)" | bc -l)
    line+=$(printf '  %s %.3f' "$name" "$slope")
  done
  echo "$line"
fi
echo "${seconds}s each, $runs runs side by side per size, seed $seed"
