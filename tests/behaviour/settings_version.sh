#!/usr/bin/env bash
# The "version" key is brought up to date at every start, and written only
# when it differs: an equal value leaves the settings file untouched.
set -u
orvale=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# start SETTINGS: one saving run that a key ends.
start() {
  run=$dir/run$((++n))
  mkdir -p "$run"
  printf '%b' "$1" >"$run/control.ini"
  printf 'at 300\nkey space\n' >"$run/script"
  before=$(stat -c '%i %Y' "$run/control.ini")
  cp "$run/control.ini" "$run/before.ini"
  touch -d '2001-01-01' "$run/control.ini"
  before=$(stat -c '%i %Y' "$run/control.ini")
  env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=64x48x8 ORVALE_SCRIPT="$run/script" \
    ORVALE_INI="$run/control.ini" TEMP="$run" XDG_RUNTIME_DIR="$run" \
    "$orvale" /s >"$run/out" 2>"$run/err"
  local code=$?
  [ "$code" -eq 0 ] || fail "exit $code: $(cat "$run/err")"
  after=$(stat -c '%i %Y' "$run/control.ini")
}

n=0
start '; my settings\n[Screen Saver.Orvale]\nversion=1.0.6.2\nhide mouse=no\n'
[ "$before" = "$after" ] || fail "an equal version was written"
cmp -s "$run/before.ini" "$run/control.ini" || fail "an equal version changed the file"

start '; my settings\n[Screen Saver.Orvale]\nversion=1.0.5\nhide mouse=no\n'
[ "$before" != "$after" ] || fail "an older version was not replaced"
grep -qx 'version=1.0.6.2' "$run/control.ini" || fail "version not written: $(cat "$run/control.ini")"
grep -qx '; my settings' "$run/control.ini" || fail "a comment was lost"
grep -qx 'hide mouse=no' "$run/control.ini" || fail "another key was lost"
[ "$(grep -c '^version=' "$run/control.ini")" -eq 1 ] || fail "version written twice"

start '[Other]\nx=1\n'
grep -qx 'version=1.0.6.2' "$run/control.ini" || fail "a missing version was not written"
grep -qx 'x=1' "$run/control.ini" || fail "another section was lost"

start '[Screen Saver.Orvale]\nversion=1.0.6.2.1\n'
grep -qx 'version=1.0.6.2' "$run/control.ini" || fail "a longer version was kept"
exit 0
