#!/usr/bin/env bash
# A start while the saver runs ends at once with exit code 0 and shows
# nothing, whatever mode it asks for. The first copy runs headless and
# stands its clock still in a "sleep" while the others start.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
first=""
trap '[ -n "$first" ] && kill -KILL "$first" 2>/dev/null; rm -rf "$work"' EXIT
headless_home 160x120x8
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

printf 'at 500\nsnapshot %s/up.png\nsleep 6000\nkey space\n' "$work" >"$work/first"
ORVALE_SCRIPT="$work/first" "$orvale" /s 2>"$work/first.err" &
first=$!
for _ in $(seq 200); do
  [ -f "$work/up.png" ] && break
  kill -0 "$first" 2>/dev/null || fail "the first copy ended early: $(cat "$work/first.err")"
  sleep 0.05
done
[ -f "$work/up.png" ] || fail "the first copy never came up"

printf 'at 1000\nsnapshot %s/second.png\nkey space\n' "$work" >"$work/second"
for args in "/s" "/P" "" "/a" "/p"; do
  # shellcheck disable=SC2086
  ORVALE_SCRIPT="$work/second" timeout 10 "$orvale" $args >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" = 0 ] || fail "second start '$args': exit code $rc: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "second start '$args' wrote: $(cat "$work/err")"
  [ -f "$work/second.png" ] && fail "second start '$args' went on running"
done

kill -0 "$first" 2>/dev/null || fail "the first copy did not outlast the others"
wait "$first"
rc=$?
first=""
[ "$rc" = 0 ] || fail "the first copy ended with exit code $rc: $(cat "$work/first.err")"

# With the first copy gone, its locks are gone too: a new start runs.
ORVALE_SCRIPT="$work/second" timeout 120 "$orvale" /s 2>"$work/err"
rc=$?
[ "$rc" = 0 ] && [ -f "$work/second.png" ] || fail "a start after the first copy ended: exit code $rc"
echo "PASS"
