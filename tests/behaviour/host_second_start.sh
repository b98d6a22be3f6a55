#!/usr/bin/env bash
# A start while another copy runs (saving, or showing only a dialog) ends at
# once with exit code 0 and shows nothing, whatever mode it asks for. The
# first copy runs headless and stands its clock still in a "sleep" while the
# others start.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
first=""
trap '[ -n "$first" ] && kill -KILL "$first" 2>/dev/null; rm -rf "$work"' EXIT
headless_home 160x120x8

# The first copy saving, configuring and setting the password: the last two
# show only a dialog, so no saver window stands in the way of a second one.
printf 'at 1000\nsnapshot %s/second.png\nkey space\n' "$work" >"$work/second"
while read -r first_args end_key; do
  [ -z "$end_key" ] && continue
  [ "$first_args" = - ] && first_args=""
  rm -f "$work/up.png"
  printf 'at 500\nsnapshot %s/up.png\nsleep 6000\nkey %s\n' "$work" "$end_key" >"$work/first"
  # shellcheck disable=SC2086
  ORVALE_SCRIPT="$work/first" "$orvale" $first_args 2>"$work/first.err" &
  first=$!
  await_up "$work/up.png" "$first" "the first copy '$first_args'" "$work/first.err"

  for args in "/s" "/P" "" "/a" "/p"; do
    rm -f "$work/second.png"
    # shellcheck disable=SC2086
    ORVALE_SCRIPT="$work/second" timeout 10 "$orvale" $args >"$work/out" 2>"$work/err"
    rc=$?
    what="second start '$args' beside '$first_args'"
    [ "$rc" = 0 ] || fail "$what: exit code $rc: $(cat "$work/err")"
    [ -s "$work/err" ] && fail "$what wrote: $(cat "$work/err")"
    [ -f "$work/second.png" ] && fail "$what went on running"
  done

  kill -0 "$first" 2>/dev/null || fail "the first copy '$first_args' did not outlast the others"
  wait "$first"
  rc=$?
  first=""
  [ "$rc" = 0 ] || fail "the first copy '$first_args' ended with exit code $rc: $(cat "$work/first.err")"
done <<'FIRST'
/s space
-  esc
/a esc
FIRST

# With the first copy gone, its locks are gone too: a new start runs.
ORVALE_SCRIPT="$work/second" timeout 120 "$orvale" /s 2>"$work/err"
rc=$?
[ "$rc" = 0 ] && [ -f "$work/second.png" ] || fail "a start after the first copy ended: exit code $rc"
echo "PASS"
