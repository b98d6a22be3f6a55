#!/usr/bin/env bash
# The mouse while a modal dialog or message box is up: a click on whatever
# of the window beneath still shows goes nowhere (a beep), so a box cannot be
# opened twice, a setting changed or a dialog ended from behind it.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
headless_home 640x480x8

# Script lines joined by a literal \n, for the table's one-line scripts.
click() { printf 'move %s %s\\nclick left' "$1" "$2"; }
alt() { printf 'keydown alt\\nkey %s\\nkeyup alt' "$1"; }
stored() { sed -n 's/^password=//p' "$ORVALE_INI" 2>/dev/null; }
pw=$(scramble pw)

# name | mode | stored password | script | exit | the box's lines | stored after
# The points are on the visible edge of a control of the window beneath, at
# 640x480: the password setup's OK (185 288) and check box (305 144) beside
# the "Enter new password" box, the setup dialog's Cancel (478 297) beside
# the options dialog, the saver beside its prompt (20 20).
while IFS='|' read -r name mode initial script want_code want_boxes want_stored; do
  [ -n "$name" ] || continue
  if [ -n "$initial" ]; then
    printf '[Screen Saver.Orvale]\npassword=%s\n' "$initial" >"$ORVALE_INI"
  else
    rm -f "$ORVALE_INI"
  fi
  printf '%b\n' "$script" >"$work/script"
  # shellcheck disable=SC2086
  ORVALE_SCRIPT="$work/script" "$orvale" $mode >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq "$want_code" ] || fail "$name: exit $code, not $want_code: $(cat "$work/err")"
  boxes=$(grep -c '^Brackwen:' "$work/err")
  [ "$boxes" -eq "$want_boxes" ] || fail "$name: $boxes message boxes, not $want_boxes: $(cat "$work/err")"
  [ "$(stored)" = "$want_stored" ] || fail "$name: the stored password is '$(stored)', not '$want_stored'"
done <<EOF2
the dialog's OK behind the box|/a||at 300\nkey space\nkey enter\nat 600\n$(click 185 288)\nat 900\nkey enter\nat 1200\nkey esc|0|1|
the dialog's check box behind the box|/a||at 300\nkey space\nkey enter\nat 600\n$(click 305 144)\nat 900\nkey enter\nat 1200\n$(alt n)\ntype pw\n$(alt r)\ntype pw\nkey enter|0|1|$pw
setup's Cancel behind the options|||at 300\n$(alt p)\nat 600\n$(click 478 297)\nat 900\nkey esc|75|0|
the saver behind its prompt|/s|$pw|at 1500\nkey space\nat 2000\n$(click 20 20)\nat 2500\ntype pw\nkey enter|0|0|$pw
EOF2
echo PASS
