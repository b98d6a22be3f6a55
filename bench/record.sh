#!/usr/bin/env bash
# Recording speed and file sizes: a minute of the saver recorded as GIF, WebM
# and MP4 at three sizes, with the frames a second of the recording (wall
# time, the machine's cores as the encoders use them) and the file's size:
#   bench/record.sh [BUILD_DIR] [SEED ...]
# Seed 2 cycles its palette from the start, so every GIF frame carries its
# own colour table; seed 42 keeps its palette for the first minutes.
set -u
build=${1:-build}
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(2 42)
orvale=$build/orvale
[ -x "$orvale" ] || { echo "build $orvale first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config ORVALE_INI=$work/control.ini TEMP=$work
unset KR XSCREENSAVER_WINDOW

printf '%-5s %-5s %-10s %10s %12s\n' seed kind size frames/s "MB a minute"
for seed in "${seeds[@]}"; do
  for kind in gif webm mp4; do
    for size in 640x360 1280x720 1920x1080; do
      file=$work/minute.$kind
      start=$(date +%s.%N)
      "$orvale" --record "$file" --seconds 60 --size "$size" /s -r"$seed" 2>"$work/err" ||
        { echo "recording failed: $(cat "$work/err")" >&2; exit 1; }
      end=$(date +%s.%N)
      bytes=$(stat -c %s "$file")
      awk -v s="$seed" -v k="$kind" -v z="$size" -v t0="$start" -v t1="$end" -v b="$bytes" \
        'BEGIN { printf "%-5s %-5s %-10s %10.0f %12.1f\n", s, k, z, 1092 / (t1 - t0), b / 1e6 }'
      rm -f "$file"
    done
  done
done
