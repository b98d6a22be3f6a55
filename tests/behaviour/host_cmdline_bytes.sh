#!/usr/bin/env bash
# Any bytes on the command line are safe: numbers past 32 bits, an option
# with its value missing at the very end, options glued together, control
# and invalid UTF-8 bytes, a very long line. Each run ends normally: exit
# code 0 when the Escape ends it, 75 when it still waited at the script's end.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
headless_home 96x72x8
printf 'at 1500\nkey esc\n' >"$work/script"
export ORVALE_SCRIPT="$work/script"
failures=0

long=$(head -c 20000 /dev/zero | tr '\0' 'A')
cases=(
  "/s -r99999999999999999999999"
  "/s -r-99999999999999999999999"
  "/s -r4294967296"
  "/s -r"
  "/s -l -d -r"
  "/s-r-l-d-m"
  "-sx-r12-l"
  "/s -m1e999999"
  "/s -m-1e999999"
  "/s -m0"
  "/s -m.e-"
  $'/s \x01\x02\x1b[31m\x7f'
  $'/s \xff\xfe\xc3\x28\xe2\x82'
  $'/s\t-l\n-r7\r'
  "/s -l $long"
  "$long/s$long"
  "-root"
  "/s-root"
  "-r"
  "%s%n%x%s%s"
)
for args in "${cases[@]}"; do
  # One argument as it stands, and the same text split at blanks.
  for split in one many; do
    if [ "$split" = one ]; then
      timeout 120 "$orvale" "$args" >/dev/null 2>"$work/err"
    else
      # shellcheck disable=SC2086
      timeout 120 "$orvale" $args >/dev/null 2>"$work/err"
    fi
    rc=$?
    shown=$(printf '%q' "$args" | cut -c1-60)
    if [ "$rc" != 0 ] && [ "$rc" != 75 ]; then
      echo "FAIL: $shown ($split): exit code $rc: $(head -c 400 "$work/err")" >&2
      failures=$((failures + 1))
    elif grep -qE 'Sanitizer|runtime error' "$work/err"; then
      echo "FAIL: $shown ($split): $(head -c 400 "$work/err")" >&2
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" = 0 ] || exit 1
echo "PASS"
