#!/usr/bin/env bash
# A recording is the headless run itself: a 10-second GIF holds one frame a
# tick, at the size asked for, and its frames are the snapshots of a
# scripted run at the same clock times; the same seed gives the same bytes.
# Videos last as long as asked, at the clock's frame rate.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
headless_home 320x240x8
frames_py="$(cd "$(dirname "$0")" && pwd)/gif_frames.py"
video_readers

cd "$work"
"$orvale" --record ten.gif --seconds 10 --size 320x240 /s -r2 >out 2>err || fail "recording: $(cat err)"
[ ! -s out ] || fail "the recording wrote to standard output: $(cat out)"
# Not a terminal: the summary line and nothing else.
[ "$(wc -l <err)" = 1 ] && grep -q '^orvale: recorded ten.gif: 182 frames, 10.0 s at 320x240, ' err ||
  fail "summary: $(cat err)"
info=$("$python" "$frames_py" info ten.gif) || fail "ten.gif does not read as a GIF"
grep -qx 'frames 182' <<<"$info" || fail "ten.gif: $info"
grep -qx 'size 320x240' <<<"$info" || fail "ten.gif: $info"
grep -qx 'loop 0' <<<"$info" || fail "ten.gif does not loop: $info"
grep -qx 'length 10000' <<<"$info" || fail "ten.gif does not last 10 s: $info"

"$orvale" --record again.gif --seconds 10 --size 320x240 /s -r2 2>err || fail "second recording: $(cat err)"
cmp -s ten.gif again.gif || fail "the same seed gave different GIF files"

# The snapshots of a scripted run at the times frames 36, 91 (5 s) and 146
# begin: a snapshot shows the screen as the clock reaches its time.
printf 'at 1978\nsnapshot %s/s36.png\nat 5000\nsnapshot %s/s91.png\nat 8021\nsnapshot %s/s146.png\nat 8100\nkey space\n' \
  "$work" "$work" "$work" >script
for bits in 8 24; do
  ORVALE_SCREEN=320x240x$bits ORVALE_SCRIPT=script "$orvale" /s -r2 2>err || fail "scripted run: $(cat err)"
  gif=ten.gif allowed=0
  if [ $bits = 24 ]; then
    "$orvale" --record ten24.gif --seconds 10 --size 320x240 --bits 24 /s -r2 2>err || fail "--bits 24: $(cat err)"
    # The fixed palette's steps: 51 in red and blue, 42.5 in green.
    gif=ten24.gif allowed=26
  fi
  "$python" "$frames_py" same $gif @5000 s91.png $allowed || fail "$bits bits: the frame at 5 s is not the snapshot"
  "$python" "$frames_py" same $gif '#36' s36.png $allowed || fail "$bits bits: frame 36 is not the snapshot"
  "$python" "$frames_py" same $gif '#146' s146.png $allowed || fail "$bits bits: frame 146 is not the snapshot"
done

# Videos: as long as asked, 18.2 frames a second.
"$orvale" --record four.webm --seconds 4 --size 320x240 /s -r2 2>err || fail "webm: $(cat err)"
probe=$(ffprobe -v error -count_frames -show_entries format=duration:stream=codec_name,width,height,r_frame_rate,nb_read_frames \
  -of default=noprint_wrappers=1 four.webm) || fail "four.webm does not read as a video"
grep -qx 'codec_name=vp9' <<<"$probe" && grep -qx 'width=320' <<<"$probe" && grep -qx 'height=240' <<<"$probe" &&
  grep -qx 'r_frame_rate=91/5' <<<"$probe" && grep -qx 'nb_read_frames=73' <<<"$probe" || fail "four.webm: $probe"
duration=$(sed -n 's/^duration=//p' <<<"$probe")
awk -v d="$duration" 'BEGIN { exit !(d >= 3.95 && d <= 4.06) }' || fail "four.webm lasts $duration s"

"$orvale" --record two.mp4 --seconds 2 --size 320x240 --bits 24 /s -r2 2>err || fail "mp4: $(cat err)"
probe=$(ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of default=noprint_wrappers=1 two.mp4) ||
  fail "two.mp4 does not read as a video"
grep -qx 'codec_name=h264' <<<"$probe" && grep -qx 'nb_read_frames=37' <<<"$probe" || fail "two.mp4: $probe"

# On a terminal: a progress line, redrawn in place, before the summary.
script -qec "'$orvale' --record tty.gif --seconds 30 --size 320x240 /s -r2" /dev/null >tty.out </dev/null ||
  fail "recording on a terminal: $(cat tty.out)"
tr '\r' '\n' <tty.out | grep -q '^.\[Korvale: recording tty.gif: frame [0-9]* of 546, ' ||
  fail "no progress line on a terminal: $(cat -v tty.out)"
tr '\r' '\n' <tty.out | grep -v '^$' | tail -n 1 | grep -q 'orvale: recorded tty.gif: 546 frames' ||
  fail "the summary is not the last line on a terminal: $(cat -v tty.out)"

# Nothing of the work is left beside the files.
leftover=$(ls -A "$work" | grep '\.part-') && fail "partial files left: $leftover"
echo "PASS: GIF frames are the headless snapshots; videos last as asked"
