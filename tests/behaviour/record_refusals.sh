#!/usr/bin/env bash
# What a recording refuses: bad options and modes give one line and exit
# code 2, a path that cannot be written names itself and gives 1; neither
# leaves a file behind, nor touches one already there.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
headless_home 320x240x8
mkdir "$work/out" && cd "$work/out"
echo keep >old.gif
touch plain

# expected exit code | what the one line holds | arguments
cases=(
  "2|not x.avi|--record x.avi /s"
  "2|not .gif|--record .gif /s"
  "2|--record needs a file name|--record"
  "2|--seconds needs a number of seconds above 0|--record a.gif --seconds 0 /s"
  "2|--seconds needs|--record a.gif --seconds -3 /s"
  "2|--seconds needs|--record a.gif --seconds ten /s"
  "2|--seconds needs|--record a.gif /s --seconds"
  "2|--size needs WIDTHxHEIGHT, each side from 1 to 16384|--record a.gif --size 0x240 /s"
  "2|--size needs|--record a.gif --size 16385x240 /s"
  "2|--size needs|--record a.gif --size 320 /s"
  "2|--size needs|--record a.gif --size 320x240x8 /s"
  "2|-size needs|--record a.gif -size -1x5 /s"
  "2|--bits needs 8|--record a.gif --bits 4 /s"
  "2|not the mode /a|--record a.gif /a"
  "2|not the mode /p|--record a.gif /p /s"
  "2|give the mode /s|--record a.gif"
  "2|--seconds goes with --record FILE|--seconds 5 /s"
  "2|needs even sides|--record a.mp4 --size 321x240 /s"
  "2|draws into no window|--record a.gif -root /s"
  "1|cannot write no/such/a.gif: no such directory|--record no/such/a.gif --seconds 1 /s"
  "1|cannot write plain/a.gif: Not a directory|--record plain/a.gif --seconds 1 /s"
  "1|cannot write sub.gif: it is a directory|--record sub.gif --seconds 1 /s"
)
mkdir sub.gif
for c in "${cases[@]}"; do
  IFS='|' read -r code text args <<<"$c"
  # shellcheck disable=SC2086
  "$orvale" $args >stdout 2>stderr
  rc=$?
  [ "$rc" = "$code" ] || fail "$args: exit code $rc, not $code: $(cat stderr)"
  [ "$(wc -l <stderr)" = 1 ] && grep -qF -- "$text" stderr || fail "$args: said $(cat stderr)"
  [ ! -s stdout ] || fail "$args: wrote to standard output"
  files=$(ls -A | grep -vx -e old.gif -e plain -e sub.gif -e stdout -e stderr)
  [ -z "$files" ] || fail "$args: left $files"
  [ "$(cat old.gif)" = keep ] || fail "$args: touched a file already there"
  [ -z "$(ls -A sub.gif)" ] || fail "$args: wrote into sub.gif"
done

# A copy of the program without its video module records GIFs as ever and
# says what a video needs, leaving nothing behind.
mkdir alone && cp "$orvale" alone/orvale
alone/orvale --record a.webm --seconds 1 /s >stdout 2>stderr
rc=$?
[ "$rc" = 1 ] && [ "$(wc -l <stderr)" = 1 ] && grep -qF "cannot write a.webm: video recording needs orvale-video.so, which is not installed" stderr ||
  fail "without the module: exit code $rc: $(cat stderr)"
[ ! -e a.webm ] && [ -z "$(ls -A | grep -F a.webm)" ] || fail "without the module: left $(ls -A)"
alone/orvale --record a.gif --seconds 1 /s 2>stderr && [ -s a.gif ] || fail "without the module, no GIF: $(cat stderr)"
echo "PASS: ${#cases[@]} refusals, and a copy without its video module"
