#!/usr/bin/env bash
# The configuration mode: the setup dialog, the options dialog from it and
# the password setup from that, driven from the keyboard; and snapshots of
# each dialog in the reserved colours at 640x480x8 and 1920x1080x24.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }

alt() { printf 'keydown alt\\nkey %s\\nkeyup alt\\n' "$1"; }

# configure SCREEN SCRIPT: the program with no arguments; $code.
configure() {
  headless_home "$1"
  printf '%b' "$2" >"$work/script"
  ORVALE_SCRIPT="$work/script" "$orvale" >"$work/out" 2>"$work/err"
  code=$?
}
setting() { sed -n "s/^$1=//p" "$ORVALE_INI"; }

# Two boxes ticked and saved, then OK: "Yes" (not "yes") showed as clear.
headless_home 640x480x8
printf '[Screen Saver.Orvale]\nstay on top=Yes\n' >"$ORVALE_INI"
configure 640x480x8 "at 300\n$(alt p)at 600\n$(alt m)$(alt w)key enter\nat 900\nkey enter\n"
[ "$code" -eq 0 ] || fail "options saved: exit $code: $(cat "$work/err")"
[ "$(setting 'hide mouse')" = yes ] && [ "$(setting 'ignore mouse')" = yes ] &&
  [ "$(setting 'stay on top')" = no ] || fail "saved: $(cat "$ORVALE_INI")"

# Cancel in the options dialog writes nothing, but keeps a password set
# through its Password button.
printf '[Screen Saver.Orvale]\nhide mouse=no\n' >"$ORVALE_INI"
configure 640x480x8 "at 300\n$(alt p)at 600\n$(alt m)$(alt p)at 900\n$(alt p)$(alt n)type pw\n$(alt r)type pw\nkey enter\nat 1200\nkey esc\nat 1500\nkey esc\n"
[ "$code" -eq 0 ] || fail "cancelled options: exit $code: $(cat "$work/err")"
[ "$(setting 'hide mouse')" = no ] || fail "cancel wrote: $(cat "$ORVALE_INI")"
[ "$(setting password)" = "$(scramble pw)" ] || fail "the password set from the options was lost: $(cat "$ORVALE_INI")"

# Uninstall shows its note naming the program file, or the package's removal
# command in a build for the package, and deletes nothing; the setup dialog
# stays open for Cancel.
configure 640x480x8 "at 300\n$(alt u)at 600\nkey enter\nat 900\nsnapshot $work/still.png\nkey esc\n"
[ "$code" -eq 0 ] || fail "uninstall: exit $code: $(cat "$work/err")"
remove=$(sed -n 's/^ORVALE_PACKAGE_REMOVE:STRING=//p' "$(dirname "$orvale")/CMakeCache.txt" 2>/dev/null)
if [ -n "$remove" ]; then
  note="Uninstall: To uninstall Orvale, remove its package: $remove"
else
  note="Uninstall: To uninstall Orvale, delete the file $(readlink -f "$orvale")."
fi
grep -qF "$note" "$work/err" || fail "uninstall said: $(cat "$work/err")"
[ -x "$orvale" ] || fail "the program was deleted"
reserved_only "$work/still.png" 240 200 160 80 || fail "the setup dialog did not stay"

# Snapshots: the setup, options and password setup dialogs, centred, in the
# reserved colours only, on a palette display and on a true-colour one.
for screen in 640x480x8 1920x1080x24; do
  w=${screen%%x*} rest=${screen#*x} h=${rest%%x*}
  configure "$screen" "at 300\nsnapshot $work/setup.png\n$(alt p)at 600\nsnapshot $work/options.png\n$(alt p)at 900\nsnapshot $work/password.png\nkey esc\nat 1200\nkey esc\nat 1500\nkey esc\n"
  [ "$code" -eq 0 ] || fail "$screen: exit $code: $(cat "$work/err")"
  for shot in setup options password; do
    reserved_only "$work/$shot.png" $((w / 2 - 100)) $((h / 2 - 40)) 200 80 || fail "$screen $shot"
    dialog_absent "$work/$shot.png" 0 0 $((w / 8)) $((h / 8)) || fail "$screen $shot is not centred"
  done
  cmp -s "$work/setup.png" "$work/options.png" && fail "$screen: the options dialog did not show"
  mkdir -p "${DIALOG_SHOTS:-$work/shots}"
  for shot in setup options password; do cp "$work/$shot.png" "${DIALOG_SHOTS:-$work/shots}/$shot-$screen.png"; done
done
exit 0
