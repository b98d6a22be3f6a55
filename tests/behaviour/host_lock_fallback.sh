#!/usr/bin/env bash
# Without a usable runtime directory the locks live in /tmp/orvale-UID; when
# someone else took that name first (a directory anyone may write into, a
# link) they move to the user's private state directory, and a second copy
# still sees the first. Run in a mount namespace of its own, so that the
# squatted /tmp is a private tmpfs; that needs root.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
if [ "${1:-}" != --inside ]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: no mount namespace to be had (needs root)"
    exit 77
  fi
  exec unshare -m --propagation private bash "$0" --inside "$orvale"
fi
# The program is held open and run through its descriptor: a checkout under
# /tmp goes out of sight with the mount.
exec 9<"$2"
orvale=/proc/$$/fd/9
mount -t tmpfs -o mode=1777 tmpfs /tmp || fail "no tmpfs for /tmp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
headless_home 160x120x8
export XDG_RUNTIME_DIR="$work/missing" XDG_STATE_HOME="$work/state"
squat=/tmp/orvale-$(id -u)

for how in open-directory link; do
  rm -rf "$squat" "$XDG_STATE_HOME"
  mkdir -p "$work/elsewhere"
  case $how in
    open-directory) mkdir -m 0777 "$squat" ;;
    link)
      ln -s "$work/elsewhere" "$squat"
      chown -h nobody "$squat" 2>/dev/null
      ;;
  esac
  rm -f "$work/up.png" "$work/second.png"
  printf 'at 500\nsnapshot %s/up.png\nsleep 4000\nkey space\n' "$work" >"$work/first"
  ORVALE_SCRIPT="$work/first" "$orvale" /s 2>"$work/first.err" &
  first=$!
  await_up "$work/up.png" "$first" "$how: the first copy" "$work/first.err"
  state=$XDG_STATE_HOME/orvale
  ls "$state"/orvale-*.lock >/dev/null 2>&1 || fail "$how: no lock files in $state"
  [ -z "$(ls -A "$work/elsewhere")" ] || fail "$how: lock files went through the link"
  ls "$squat"/orvale-*.lock >/dev/null 2>&1 && fail "$how: lock files in the squatted directory"
  printf 'at 1000\nsnapshot %s/second.png\nkey space\n' "$work" >"$work/second"
  ORVALE_SCRIPT="$work/second" timeout 10 "$orvale" /s >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" = 0 ] || fail "$how: second start: exit code $rc: $(cat "$work/err")"
  [ -f "$work/second.png" ] && fail "$how: the second copy ran beside the first"
  wait "$first" || fail "$how: the first copy failed: $(cat "$work/first.err")"
  grep -q "without locks" "$work/first.err" "$work/err" && fail "$how: ran without locks"
  [ "$(stat -c %a "$state")" = 700 ] || fail "$how: the state directory is $(stat -c %a "$state")"
done
echo "PASS"
