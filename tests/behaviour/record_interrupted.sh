#!/usr/bin/env bash
# An interrupted recording leaves no broken file: SIGINT or SIGTERM ends the
# file where the run got to, as a shorter file that reads whole, and says
# so; a second signal before that is done removes it. While one recording
# runs, a second one in the same session says why it cannot and writes
# nothing.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
headless_home 320x240x8
video_readers
frames_py="$(cd "$(dirname "$0")" && pwd)/gif_frames.py"
cd "$work"

# start FILE: a recording far longer than the test, once it has begun.
start() {
  "$orvale" --record "$1" --seconds 3600 --size 640x360 /s -r7 2>"$1.err" &
  pid=$!
  for _ in $(seq 100); do
    ls -A | grep -q "^\.$1\.part-" && break
    sleep 0.1
  done
  ls -A | grep -q "^\.$1\.part-" || fail "$1: no recording under way"
  sleep 0.5
}
# stop SIGNAL...: sends them, and waits for the end; its exit code in rc.
stop() {
  for s in "$@"; do kill -s "$s" "$pid"; done
  wait "$pid"
  rc=$?
}
no_partials() {
  local left
  left=$(ls -A | grep '\.part-') && fail "partial files left: $left"
  return 0
}

start long.gif
"$orvale" --record second.gif --seconds 1 --size 64x64 /s 2>second.err
second=$?
[ "$second" = 1 ] && grep -q 'another recording running' second.err || fail "a second recording at once: exit $second: $(cat second.err)"
[ ! -e second.gif ] || fail "the second recording left second.gif"
stop INT
[ "$rc" = 130 ] || fail "SIGINT: exit code $rc: $(cat long.gif.err)"
grep -q '^orvale: interrupted by SIGINT: long.gif ends after [0-9.]* s (' long.gif.err || fail "SIGINT said $(cat long.gif.err)"
frames=$("$python" "$frames_py" info long.gif | sed -n 's/^frames //p') || fail "long.gif does not read whole"
[ "$frames" -gt 0 ] && [ "$frames" -lt 65520 ] || fail "long.gif holds $frames frames"
no_partials

start long.webm
stop TERM
[ "$rc" = 143 ] || fail "SIGTERM: exit code $rc: $(cat long.webm.err)"
grep -q '^orvale: interrupted by SIGTERM: long.webm ends after' long.webm.err || fail "SIGTERM said $(cat long.webm.err)"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 long.webm) || fail "long.webm does not read"
ffmpeg -v error -i long.webm -f null - 2>decode.err && [ ! -s decode.err ] || fail "long.webm decodes with errors: $(cat decode.err)"
awk -v d="$duration" 'BEGIN { exit !(d > 0 && d < 3600) }' || fail "long.webm lasts $duration s"
no_partials

start twice.mp4
stop INT INT
[ "$rc" = 130 ] || fail "SIGINT twice: exit code $rc"
# The second signal may come after the file was done; then it is whole.
if [ -e twice.mp4 ]; then
  ffmpeg -v error -i twice.mp4 -f null - 2>decode.err && [ ! -s decode.err ] || fail "twice.mp4 is broken: $(cat decode.err)"
fi
no_partials
echo "PASS: interrupted recordings end whole or not at all"
