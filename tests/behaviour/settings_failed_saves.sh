#!/usr/bin/env bash
# A save that fails is never silent: the password setup of "/a" and the
# options' Save, with a settings file that cannot be written, show a stop box
# with the reason in words and stay open, and the file stays as it was. The
# read-only and full file systems are small tmpfs mounts in a mount
# namespace of the test's own, which needs root; without it those cases are
# left out and the rest run.
set -u
orvale=$1
if [ "${2:-}" != --inside ] && [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  exec unshare -m --propagation private bash "$0" "$orvale" --inside
fi
inside=${2:-}
source "$(dirname "$0")/common.bash"
alt() { printf 'keydown alt\\nkey %s\\nkeyup alt\\n' "$1"; }
trap 'for m in "$work"/*-file-system; do umount "$m" 2>/dev/null; done; rm -rf "$work"' EXIT
headless_home 640x480x8
shots=$work/shots
mkdir -m 777 "$shots"
before='[Screen Saver.Orvale]\nhide mouse=no\n'

# Each case makes $ini (or whatever stands there) and gives the reason the
# box must name; "mount" cases need the namespace.
ini=""
as_user=()
make_case() {
  ini=$work/$1/control.ini
  as_user=()
  mkdir -p "$work/$1"
  case $1 in
    read-only-file)
      printf "$before" >"$ini"
      chmod 444 "$ini"
      reason="it is read-only"
      ;;
    read-only-directory)
      printf "$before" >"$ini"
      chmod 755 "$work"
      if [ "$(id -u)" = 0 ]; then
        # The superuser writes anywhere: the run is nobody's.
        chown -R nobody "$work/$1" "$work/tmp" "$work/run"
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
      fi
      chmod 555 "$work/$1"
      reason="permission denied"
      ;;
    read-only-file-system)
      mount -t tmpfs -o size=64k tmpfs "$work/$1" || fail "no tmpfs"
      printf "$before" >"$ini"
      mount -o remount,ro "$work/$1" || fail "no read-only remount"
      reason="read-only file system"
      ;;
    full-file-system)
      mount -t tmpfs -o size=64k tmpfs "$work/$1" || fail "no tmpfs"
      printf "$before" >"$ini"
      dd if=/dev/zero of="$work/$1/filler" bs=4k 2>/dev/null
      reason="no space left on device"
      ;;
    directory)
      mkdir "$ini"
      reason="it is a directory"
      ;;
    fifo)
      mkfifo "$ini"
      reason="it is not a regular file"
      ;;
    nul-byte)
      printf "$before"'\0\n' >"$ini"
      reason="it holds a NUL byte, so it is no text file"
      ;;
    over-a-mebibyte)
      { printf "$before"; head -c 1100000 /dev/zero | tr '\0' '\n' | sed 's/^/; padding/'; } >"$ini"
      reason="it is over 1 MiB, more than a settings file holds, and would lose the rest"
      ;;
  esac
  export ORVALE_INI=$ini
}

# state: the file's kind and bytes, to compare before and after.
state() { if [ -f "$ini" ]; then sha256sum <"$ini"; else stat -c %F "$ini"; fi; }

# attempt NAME MODE SCRIPT: the run, the box, the dialog still up, the file.
attempt() {
  local name=$1 mode=$2 script=$3 was
  was=$(state)
  rm -f "$shots/after.png"
  printf '%b' "$script" >"$work/script"
  # shellcheck disable=SC2086
  ORVALE_SCRIPT="$work/script" timeout 60 "${as_user[@]}" "$orvale" $mode >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 0 ] || fail "$name: exit $code: $(cat "$work/err")"
  grep -qxF "Orvale ScreenSaver: The settings file $ini cannot be written: $reason" "$work/err" ||
    fail "$name: no word of the failed save: $(cat "$work/err")"
  [ -f "$shots/after.png" ] || fail "$name: the dialog did not stay open"
  reserved_only "$shots/after.png" 240 200 160 80 || fail "$name: no dialog after the box"
  [ "$(state)" = "$was" ] || fail "$name: the file changed"
  ls -A "$(dirname "$ini")" | grep -q '^\.control' && fail "$name: a temporary file was left"
  return 0
}

set_password="at 300\n$(alt p)$(alt n)type pw\n$(alt r)type pw\nkey enter\nat 600\nkey enter\nat 900\nsnapshot $shots/after.png\nkey esc\n"
save_options="at 300\n$(alt p)at 600\n$(alt m)key enter\nat 900\nkey enter\nat 1200\nsnapshot $shots/after.png\nkey esc\nat 1500\nkey esc\n"
ran=0
for name in read-only-file read-only-directory read-only-file-system full-file-system directory fifo nul-byte \
  over-a-mebibyte; do
  case $name in *-file-system) [ "$inside" = --inside ] || continue ;; esac
  make_case "$name"
  attempt "$name: /a" /a "$set_password"
  attempt "$name: options" "" "$save_options"
  ran=$((ran + 1))
done
[ "$ran" -ge 6 ] || fail "only $ran cases ran"
exit 0
