#!/usr/bin/env bash
# The input script and the snapshots only ever read or replace regular
# files: a FIFO as the script is refused at once instead of waiting for a
# writer for good, and a snapshot over a FIFO or a device leaves it as it is.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
headless_home 64x48x8

mkfifo "$work/fifo"
rc=0
ORVALE_SCRIPT="$work/fifo" timeout 10 "$orvale" /s 2>"$work/err" || rc=$?
[ "$rc" = 2 ] || fail "a FIFO as the script gave exit code $rc (124: it waited for a writer)"
grep -qx "orvale: the input script $work/fifo is not a regular file" "$work/err" || fail "said: $(cat "$work/err")"

targets=("$work/fifo")
# As the superuser, a device node of our own, like /dev/full.
if [ "$(id -u)" = 0 ] && mknod "$work/full" c 1 7 2>/dev/null; then targets+=("$work/full"); fi
for target in "${targets[@]}"; do
  kind=$(stat -c %F "$target")
  printf 'snapshot %s\nkey space\n' "$target" >"$work/script"
  rc=0
  ORVALE_SCRIPT="$work/script" timeout 10 "$orvale" /s 2>"$work/err" || rc=$?
  [ "$rc" = 2 ] || fail "a snapshot over a $kind gave exit code $rc"
  grep -q "cannot write the snapshot $target: not a regular file" "$work/err" || fail "said: $(cat "$work/err")"
  [ "$(stat -c %F "$target")" = "$kind" ] || fail "the $kind was replaced by a $(stat -c %F "$target")"
done
[ -z "$(find "$work" -maxdepth 1 -name '*.??????')" ] || fail "temporary files left: $(ls -a "$work")"

# A regular file is still replaced.
echo old >"$work/shot.png"
printf 'snapshot %s\nkey space\n' "$work/shot.png" >"$work/script"
ORVALE_SCRIPT="$work/script" "$orvale" /s 2>"$work/err" || fail "a snapshot over a file: $(cat "$work/err")"
[ "$(head -c 4 "$work/shot.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ] || fail "the snapshot is no PNG"
echo "PASS"
