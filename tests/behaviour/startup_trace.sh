#!/usr/bin/env bash
# A traced start in developer mode: the saver runs, takes a snapshot, ends on
# a key with exit code 0 and keeps a trace that starts with the seed line.
set -u
orvale=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$dir/script" <<END
at 1000
snapshot $dir/shot.png
key space
END

env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=640x480x8 ORVALE_SCRIPT="$dir/script" \
  ORVALE_INI="$dir/control.ini" TEMP="$dir" XDG_RUNTIME_DIR="$dir" KR=1 \
  "$orvale" /s -r42 -l >"$dir/out" 2>"$dir/err"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code: $(cat "$dir/err")"
[ -s "$dir/shot.png" ] || fail "no snapshot"
[ -f "$dir/trace.txt" ] || fail "no trace kept"
first=$(head -n 1 "$dir/trace.txt")
[ "$first" = $'savewin line 480 : app.rand.seed() = 42\r' ] || fail "first trace line: $first"
# Every line ends with CR LF.
[ "$(grep -c $'\r$' "$dir/trace.txt")" -eq "$(wc -l <"$dir/trace.txt")" ] || fail "a line without CR LF"
exit 0
