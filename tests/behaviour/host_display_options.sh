#!/usr/bin/env bash
# The host's options for the xscreensaver page do what their settings say:
# -depth 24 gives a true-colour display and -depth 8 one of 256 colours,
# over ORVALE_SCREEN's bits; -speed F is the saver's -mF, the palette sweep
# and the wipe F times as long; a bad value of any of them is a usage error
# that says what the option takes.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
headless_home 96x72x8

# The PNG colour type of a snapshot: 3 a palette, 2 true colour.
png_type() { od -An -j25 -N1 -tu1 "$1" | tr -d ' '; }
snap() { # TIME FILE ARGS...: a snapshot at TIME ms of a run with ARGS
  local at=$1 file=$2
  shift 2
  printf 'at %s\nsnapshot %s\nkey esc\n' "$at" "$file" >"$work/script"
  ORVALE_SCRIPT="$work/script" timeout 120 "$orvale" "$@" >/dev/null 2>"$work/err" ||
    fail "$*: exit code $?: $(cat "$work/err")"
  [ -s "$file" ] || fail "$*: no snapshot"
}

while read -r screen expected args; do
  [ -z "$screen" ] && continue
  # shellcheck disable=SC2086
  ORVALE_SCREEN=$screen snap 1000 "$work/depth.png" $args
  [ "$(png_type "$work/depth.png")" = "$expected" ] ||
    fail "ORVALE_SCREEN=$screen $args: PNG colour type $(png_type "$work/depth.png"), not $expected"
done <<'CASES'
96x72x8   3  -root -r42
96x72x8   2  -root --depth 24 -r42
96x72x24  3  -root -depth 8 -r42
96x72x24  2  -window-id 0x2a00007 -r42
CASES

# Sixty seconds in, the first effect gives way to the next: the longer the
# wipe, the later the next picture, so the snapshots differ by the factor.
snap 61000 "$work/speed4.png" -root --speed 4 -r42
snap 61000 "$work/m4.png" /s -m4 -r42
snap 61000 "$work/m1.png" /s -m1 -r42
cmp -s "$work/speed4.png" "$work/m4.png" || fail "--speed 4 is not the saver's -m4"
cmp -s "$work/speed4.png" "$work/m1.png" && fail "--speed 4 looks like -m1: the factor was lost"

# Bad values: exit code 2, and a message that says what the option takes.
while IFS='|' read -r args message; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086
  timeout 20 "$orvale" $args >/dev/null 2>"$work/err"
  rc=$?
  [ "$rc" = 2 ] || fail "'$args': exit code $rc, not 2"
  [ "$(cat "$work/err")" = "$message" ] || fail "'$args' says: $(cat "$work/err")"
done <<'CASES'
-root --depth 16|orvale: --depth needs 8 (256 colours, with palette cycling) or 24 (true colour), as in --depth 24
-root -depth|orvale: -depth needs 8 (256 colours, with palette cycling) or 24 (true colour), as in -depth 24
-root --speed 0|orvale: --speed needs a speed factor above 0, as in --speed 2
-root --speed -m3|orvale: --speed needs a speed factor above 0, as in --speed 2
-root --speed 1e3|orvale: --speed needs a speed factor above 0, as in --speed 2
-root --displays all|orvale: --displays needs each, span or primary, as in --displays span
CASES
echo PASS
