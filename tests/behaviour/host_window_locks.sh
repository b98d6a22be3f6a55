#!/usr/bin/env bash
# Under xscreensaver the "already running" rule holds per target window, so
# that a copy runs on every monitor: copies for other windows run beside the
# first ones, a copy for the same window ends at once. (Two "/s" copies of
# one user: host_second_start.sh.) The first copies run headless and stand
# their clocks still in a "sleep" while the others start. A copy's lock
# files go when it ends, so the files of windows long gone do not pile up.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
firsts=()
trap 'for p in "${firsts[@]}"; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
headless_home 96x72x8

# The first copies: a window handed over, and the root window of screen 0.
n=0
for args in "-window-id 0x2a00007" "-root"; do
  n=$((n + 1))
  printf 'at 500\nsnapshot %s/up%d.png\nsleep 12000\nkey space\n' "$work" "$n" >"$work/first$n"
  # shellcheck disable=SC2086
  DISPLAY=:3 ORVALE_SCRIPT="$work/first$n" "$orvale" $args 2>"$work/first$n.err" &
  firsts+=($!)
  await_up "$work/up$n.png" "${firsts[-1]}" "'$args'" "$work/first$n.err"
done

# DISPLAY, XSCREENSAVER_WINDOW (or -), arguments, and whether the copy runs.
printf 'at 1000\nsnapshot %s/second.png\nkey space\n' "$work" >"$work/second"
while read -r display handed expected args; do
  [ -z "$display" ] && continue
  rm -f "$work/second.png"
  if [ "$handed" = - ]; then
    # shellcheck disable=SC2086
    DISPLAY=$display ORVALE_SCRIPT="$work/second" timeout 20 "$orvale" $args >/dev/null 2>"$work/err"
  else
    # shellcheck disable=SC2086
    DISPLAY=$display XSCREENSAVER_WINDOW=$handed ORVALE_SCRIPT="$work/second" timeout 20 "$orvale" $args \
      >/dev/null 2>"$work/err"
  fi
  rc=$?
  ran=refused
  [ -f "$work/second.png" ] && ran=runs
  what="DISPLAY=$display XSCREENSAVER_WINDOW=$handed '$args'"
  [ "$rc" = 0 ] || fail "$what: exit code $rc: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "$what wrote: $(cat "$work/err")"
  [ "$ran" = "$expected" ] || fail "$what: $ran, but it should have been $expected"
done <<'CASES'
:3    -          refused  -window-id 0x2a00007
:3.1  -          refused  -window-id 0x2a00007
:3    0x2a00007  refused
:3    0x2a00007  refused  -root
:3    -          runs     -window-id 0x2a00008
:3    0x2a00008  runs     -root
:4    -          runs     -window-id 0x2a00007
:3    -          refused  -root
:3.0  -          refused  -root
:3.1  -          runs     -root
:3    -          runs     /s
CASES

# Only the first copies' locks are left while they run: theirs are busy, the
# others' went with their copies.
left=$(cd "$work/run" && ls -A | sort | tr '\n' ' ')
for f in $left; do
  case $f in
    *@_3-0x2a00007.lock | *@_3.0-root.lock) ;;
    *) fail "the lock file $f of a copy that ended is still there (left: $left)" ;;
  esac
done
[ -n "$left" ] || fail "the running copies hold no lock file"

for p in "${firsts[@]}"; do
  kill -0 "$p" 2>/dev/null || fail "a first copy did not outlast the others"
  wait "$p"
  rc=$?
  [ "$rc" = 0 ] || fail "a first copy ended with exit code $rc"
done
firsts=()
left=$(ls -A "$work/run")
[ -z "$left" ] || fail "lock files are left after every copy ended: $left"
echo "PASS"
