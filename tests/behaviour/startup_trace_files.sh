#!/usr/bin/env bash
# The trace file across runs: a traced start keeps the old trace under the
# next free number and the end of the saver deletes the new one; developer
# mode deletes the old trace instead and keeps the new one. The setting
# "trace" turns tracing on for exactly "yes".
set -u
orvale=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run DIR [VAR=VALUE ...] -- ARGS: a saving run that a key ends.
run() {
  local d=$1
  shift
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  printf 'at 500\nsnapshot %s/running.png\nkey space\n' "$d" >"$d/script"
  env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=64x48x8 ORVALE_SCRIPT="$d/script" \
    ORVALE_INI="$d/control.ini" TEMP="$d" XDG_RUNTIME_DIR="$d" "${vars[@]}" \
    "$orvale" "$@" >"$d/out" 2>"$d/err"
  local code=$?
  [ "$code" -eq 0 ] || fail "exit $code: $(cat "$d/err")"
  [ -e "$d/running.png" ] || fail "the saver did not run"
}

# Kept under tr2.txt next to tr0.txt and tr1.txt; the new trace goes at the end.
d=$dir/keep && mkdir -p "$d"
echo zero >"$d/tr0.txt"
echo one >"$d/tr1.txt"
printf 'old\r\n' >"$d/trace.txt"
run "$d" -- /s -l
[ "$(cat "$d/tr2.txt")" = $'old\r' ] || fail "old trace not in tr2.txt: $(ls "$d")"
[ "$(cat "$d/tr0.txt")" = zero ] && [ "$(cat "$d/tr1.txt")" = one ] || fail "older traces changed"
[ -e "$d/trace.txt" ] && fail "the trace was not deleted at the end"
[ -e "$d/tr3.txt" ] && fail "an extra trace was kept"

# Developer mode: the old trace is gone, the new one stays.
d=$dir/dev && mkdir -p "$d"
printf 'old\r\n' >"$d/trace.txt"
run "$d" KR= -- /s -l
grep -q old "$d/trace.txt" && fail "developer mode kept the old trace"
head -n 1 "$d/trace.txt" | grep -q '^savewin line 480' || fail "developer mode lost the new trace"
[ -e "$d/tr0.txt" ] && fail "developer mode renamed the old trace"

# "-x" cancels developer mode.
d=$dir/nodev && mkdir -p "$d"
printf 'old\r\n' >"$d/trace.txt"
run "$d" KR=1 -- /s -l -x
[ "$(cat "$d/tr0.txt")" = $'old\r' ] || fail "-x did not cancel developer mode"

# Without TEMP and TMPDIR the trace lives in the user's own state directory,
# made private, with the old traces beside it.
d=$dir/state && mkdir -p "$d/state/orvale"
printf 'old\r\n' >"$d/state/orvale/trace.txt"
run "$d" TEMP= TMPDIR= XDG_STATE_HOME="$d/state" -- /s -l
[ "$(cat "$d/state/orvale/tr0.txt")" = $'old\r' ] || fail "old trace not kept beside it: $(ls -R "$d")"
d=$dir/state-new && mkdir -p "$d"
run "$d" TEMP= TMPDIR= XDG_STATE_HOME="$d/state" KR=1 -- /s -l
head -n 1 "$d/state/orvale/trace.txt" | grep -q '^savewin line 480' || fail "no trace in the state directory"
[ "$(stat -c %a "$d/state/orvale")" = 700 ] || fail "state directory not private"

# The setting, compared exactly.
for value in yes Yes; do
  d=$dir/setting-$value && mkdir -p "$d"
  printf '[Screen Saver.Orvale]\ntrace=%s\n' "$value" >"$d/control.ini"
  run "$d" KR=1 -- /s
  if [ "$value" = yes ]; then
    [ -e "$d/trace.txt" ] || fail "trace=yes did not trace"
  else
    [ -e "$d/trace.txt" ] && fail "trace=Yes traced"
  fi
done
exit 0
