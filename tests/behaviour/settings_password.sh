#!/usr/bin/env bash
# A stored password guards the end of the saver: a key asks for it, a wrong
# one goes back to saving, the right one (in any case) ends it. A stored
# text that is not a valid scrambled form counts as no password.
set -u
orvale=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/scramble.bash"

# run STORED SCRIPT: code in $code, the run's directory in $run.
run() {
  run=$dir/run$((++n))
  mkdir -p "$run"
  printf '[Screen Saver.Orvale]\npassword=%s\n' "$1" >"$run/control.ini"
  printf '%b' "$2" >"$run/script"
  env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=160x120x8 ORVALE_SCRIPT="$run/script" \
    ORVALE_INI="$run/control.ini" TEMP="$run" XDG_RUNTIME_DIR="$run" \
    "$orvale" /s >"$run/out" 2>"$run/err"
  code=$?
}

n=0
[ "$(scramble pw)" = "3f 05 e7" ] || fail "scramble gives $(scramble pw)"

# Undecodable: a key ends the saver at once.
for stored in "zz zz zz" "3f 05 e8" "3f" "hello"; do
  run "$stored" "at 500\nkey space\nat 1500\nsnapshot $dir/late$n.png\n"
  [ "$code" -eq 0 ] || fail "'$stored': exit $code: $(cat "$run/err")"
  [ -e "$dir/late$n.png" ] && fail "'$stored' counted as a password"
done

stored=$(scramble secret)
# Wrong, then right in capitals.
run "$stored" "at 500\nkey space\nat 700\ntype secrex\nkey enter\nat 1500\nsnapshot $dir/wrong.png\nkey space\nat 1700\ntype SECRET\nkey enter\nat 3000\nsnapshot $dir/late.png\n"
[ "$code" -eq 0 ] || fail "password run: exit $code: $(cat "$run/err")"
[ -e "$dir/wrong.png" ] || fail "a wrong password ended the saver"
[ -e "$dir/late.png" ] && fail "the right password did not end the saver"

# Files that are odd but readable still guard the saver: any line end, a
# NUL byte anywhere, more than a settings file holds.
pad() { head -c 1100000 /dev/zero | tr '\0' '\n' | sed 's/^/; padding/'; }
for odd in crlf cr nul-after nul-before huge; do
  n=$((n + 1))
  run=$dir/odd-$odd
  mkdir -p "$run"
  case $odd in
    crlf) printf '[Screen Saver.Orvale]\r\npassword=%s\r\n' "$stored" ;;
    cr) printf '[Screen Saver.Orvale]\rpassword=%s\r' "$stored" ;;
    nul-after) printf '[Screen Saver.Orvale]\npassword=%s\n\0\n' "$stored" ;;
    nul-before) printf '\0\n[Screen Saver.Orvale]\npassword=%s\n' "$stored" ;;
    huge) printf '[Screen Saver.Orvale]\npassword=%s\n' "$stored"; pad ;;
  esac >"$run/control.ini"
  printf 'at 500\nkey space\nat 1500\nsnapshot %s/up.png\n' "$run" >"$run/script"
  env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=160x120x8 ORVALE_SCRIPT="$run/script" \
    ORVALE_INI="$run/control.ini" TEMP="$run" XDG_RUNTIME_DIR="$run" "$orvale" /s >"$run/out" 2>"$run/err"
  code=$?
  [ "$code" -eq 75 ] && [ -e "$run/up.png" ] || fail "$odd: a key ended the saver (exit $code): $(cat "$run/err")"
done

# Settings that cannot be read at all may hold a password: the saver does
# not start, and says why.
for kind in directory fifo; do
  run=$dir/unreadable-$kind
  mkdir -p "$run"
  case $kind in
    directory) mkdir "$run/control.ini" ;;
    fifo) mkfifo "$run/control.ini" ;;
  esac
  printf 'at 500\nsnapshot %s/up.png\nkey space\n' "$run" >"$run/script"
  env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=160x120x8 ORVALE_SCRIPT="$run/script" \
    ORVALE_INI="$run/control.ini" TEMP="$run" XDG_RUNTIME_DIR="$run" timeout 20 "$orvale" /s >"$run/out" 2>"$run/err"
  code=$?
  [ "$code" -eq 1 ] || fail "$kind: exit $code"
  [ -e "$run/up.png" ] && fail "$kind: the saver started"
  grep -qF "orvale: the settings file $run/control.ini cannot be read: " "$run/err" ||
    fail "$kind: said: $(cat "$run/err")"
done

# Without the right password the saver never ends: the script runs out (75).
run "$stored" "at 500\nkey space\nat 700\ntype nope\nkey enter\nat 900\nclick left\nkey esc\n"
[ "$code" -eq 75 ] || fail "the saver ended without the password: exit $code"
exit 0
