#!/usr/bin/env bash
# How the host starts the program: a preview request ends it at once with
# exit code 0 and nothing shown; options are case-sensitive substrings, so
# "/P" configures; settings of the host that make no sense end it with a
# message and exit code 2, before anything runs.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
headless_home 160x120x8
failures=0
bad() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A program that waits for anything at all has taken this snapshot by the
# time the Escape ends it.
printf 'at 1000\nsnapshot %s/shot.png\nat 2000\nkey esc\n' "$work" >"$work/script"
export ORVALE_SCRIPT="$work/script"

# Runs the program with the arguments; sets rc, err and shot (yes/no).
run() {
  rm -f "$work/shot.png"
  timeout 120 "$orvale" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  err=$(cat "$work/err")
  if [ -f "$work/shot.png" ]; then shot=yes; else shot=no; fi
}

for args in "/p" "/p /s" "/s /p" "x/py" "/a/p"; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" = 0 ] || bad "'$args' ended with exit code $rc"
  [ "$shot" = no ] || bad "'$args' went on running after the preview request"
  [ -z "$err" ] || bad "'$args' wrote: $err"
done

# Options are case-sensitive: "/P" is no preview but the configuration mode,
# as is an empty command line; "/S" saves.
for args in "/P" "" "/S"; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" = 0 ] || [ "$rc" = 75 ] || bad "'$args' ended with exit code $rc: $err"
  [ "$shot" = yes ] || [ -n "$err" ] || bad "'$args' ended at once without a word"
  cp "$work/shot.png" "$work/shot-${args//\//}.png" 2>/dev/null
done
if [ -f "$work/shot-P.png" ] && [ -f "$work/shot-.png" ]; then
  cmp -s "$work/shot-P.png" "$work/shot-.png" || bad "'/P' and the empty command line show different screens"
fi
if [ -f "$work/shot-P.png" ] && [ -f "$work/shot-S.png" ]; then
  cmp -s "$work/shot-P.png" "$work/shot-S.png" && bad "'/P' and '/S' show the same screen"
fi

# Host settings that cannot be honoured: exit code 2 and a message naming
# the setting; nothing runs.
while read -r name value; do
  [ -z "$name" ] && continue
  [ "$value" = '""' ] && value=""
  rm -f "$work/shot.png"
  env "$name=$value" "$orvale" /s >/dev/null 2>"$work/err"
  rc=$?
  [ "$rc" = 2 ] || bad "$name=$value gave exit code $rc, not 2"
  grep -q "${name%%=*}" "$work/err" || bad "$name=$value: the message does not name it: $(cat "$work/err")"
  [ -f "$work/shot.png" ] && bad "$name=$value: the program ran all the same"
done <<'CASES'
ORVALE_SCREEN 640x
ORVALE_SCREEN 0x480x8
ORVALE_SCREEN 640x480x16
ORVALE_SCREEN 99999x480x8
ORVALE_SCREEN -640x480x8
ORVALE_SCREEN 640x480x8junk
ORVALE_VIDEO vga
ORVALE_VIDEO SDL
XSCREENSAVER_WINDOW zz
XSCREENSAVER_WINDOW 0x1zz
XSCREENSAVER_WINDOW 0x100000000
CASES
"$orvale" /s -window-id >/dev/null 2>"$work/err"
rc=$?
[ "$rc" = 2 ] && grep -q -- -window-id "$work/err" || bad "-window-id without an id: exit code $rc"

[ "$failures" = 0 ] || exit 1
echo "PASS"
