#!/usr/bin/env bash
# "-b" and "-t" draw from the generator until a given value comes out or a
# message waits. A value that does not come out soon must not hold the
# saver: the first input ends the search, and the key ends the saver.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
headless_home 96x72x8
printf 'at 1500\nkey esc\n' >"$work/script"
export ORVALE_SCRIPT="$work/script"
failures=0
for args in "/s -r1 -b-" "/s -r1 -t" "/s -r1 -t-1" "/s -r1 -b99999999999"; do
  # shellcheck disable=SC2086
  timeout 20 "$orvale" $args >/dev/null 2>"$work/err"
  rc=$?
  if [ "$rc" != 0 ]; then
    echo "FAIL: '$args': exit code $rc (124: still searching after 20 s): $(head -c 300 "$work/err")" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || exit 1
echo "PASS"
