#!/usr/bin/env bash
# Dialogs over the running saver: the password prompt of a locked saver and
# the options dialog of the hot key "s", drawn in the reserved colours over
# the picture and gone again after; and nothing but the right password ends
# a locked saver.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
headless_home 640x480x8

# save SCRIPT [ARGS...]: "/s" with the script; $code.
save() {
  printf '%b' "$1" >"$work/script"
  shift
  ORVALE_SCRIPT="$work/script" "$orvale" /s "$@" >"$work/out" 2>"$work/err"
  code=$?
}
centre="220 200 200 80"

# A locked saver: a key shows the prompt over the picture, a wrong password
# goes back to saving, the right one in capitals ends it.
printf '[Screen Saver.Orvale]\npassword=%s\n' "$(scramble ab1)" >"$ORVALE_INI"
save "at 1500\nkey space\nat 2000\nsnapshot $work/prompt.png\ntype ab2\nkey enter\nat 3000\nsnapshot $work/back.png\nkey x\nat 3500\ntype AB1\nkey enter\nat 9000\nsnapshot $work/late.png\n" -r42 -l
[ "$code" -eq 0 ] || fail "locked saver: exit $code: $(cat "$work/err")"
# shellcheck disable=SC2086
reserved_only "$work/prompt.png" $centre || fail "no prompt over the saver"
python3 "$(dirname "$0")/png_colours.py" "$work/prompt.png" 0 0 640 120 | grep -q '^i:0[1-9][0-9]\|^i:1\|^i:2[0-3]' ||
  fail "the picture beneath the prompt is gone"
# shellcheck disable=SC2086
dialog_absent "$work/back.png" $centre || fail "the prompt stayed after a wrong password"
[ -e "$work/late.png" ] && fail "the right password did not end the saver"
grep -rqi -e ab1 -e ab2 "$TEMP" "$work/out" "$work/err" && fail "a typed password was written out"

# Nothing else ends it: Alt+F4 and Esc at the prompt, Alt+F4 at the saver, a
# flood of keys and clicks. The script runs out with the saver still up (75).
flood=$(head -c 3000 /dev/zero | tr '\0' 'q')
save "at 1500\nkey space\nat 1800\nkeydown alt\nkey f4\nkeyup alt\nkey esc\nat 2200\nkeydown alt\nkey f4\nkeyup alt\nat 2500\ntype $flood\nkey enter\nclick left\nclick right\nkey esc\nat 3000\nkeydown ctrl\nkey c\nkeyup ctrl\nkey esc\n"
[ "$code" -eq 75 ] || fail "a locked saver ended without its password: exit $code: $(cat "$work/err")"

# A prompt that cannot be shown (no font) counts as Cancel: still locked.
ORVALE_FONT=/nonexistent/font.ttf save "at 1500\nkey space\nat 2000\ntype ab1\nkey enter\n"
[ "$code" -eq 75 ] || fail "a prompt that could not be shown let the saver end: exit $code"
grep -q '^orvale: no font for the dialogs' "$work/err" || fail "no font, but: $(cat "$work/err")"

# "s": the options dialog over the saver; Esc goes back to saving, the
# picture put back and the same effect going on.
rm -f "$ORVALE_INI"
KR=1 save "at 1500\nkey s\nat 2000\nsnapshot $work/options.png\nkey esc\nat 2500\nsnapshot $work/after.png\nat 3000\nkey space\n" -r42 -l -d
[ "$code" -eq 0 ] || fail "options over the saver: exit $code: $(cat "$work/err")"
# shellcheck disable=SC2086
reserved_only "$work/options.png" $centre || fail "no options dialog over the saver"
# shellcheck disable=SC2086
dialog_absent "$work/after.png" $centre || fail "the options dialog stayed"
[ "$(grep -c '^savewin2 line 94' "$TEMP/trace.txt")" -eq 1 ] || fail "Esc started another effect"
[ ! -e "$ORVALE_INI" ] || ! grep -q mouse "$ORVALE_INI" || fail "Esc saved: $(cat "$ORVALE_INI")"

# Save re-reads the settings and starts a new effect under them.
KR=1 save "at 1500\nkey s\nat 2000\nkeydown alt\nkey w\nkeyup alt\nkey enter\nat 3000\nmove 10 10\nmove 600 400\nat 3200\nsnapshot $work/unmoved.png\nat 3500\nkey space\n" -r42 -l -d
[ "$code" -eq 0 ] || fail "options saved over the saver: exit $code: $(cat "$work/err")"
grep -q '^ignore mouse=yes' "$ORVALE_INI" || fail "Save wrote: $(cat "$ORVALE_INI")"
[ -e "$work/unmoved.png" ] || fail "the saver did not take the saved settings: a mouse jump woke it"
[ "$(grep -c '^savewin2 line 94' "$TEMP/trace.txt")" -eq 2 ] || fail "Save did not start a new effect"
# Whatever the password setup stores, the prompt matches: letters beyond
# ASCII too, as typed into both fields.
printf 'at 300\nkeydown alt\nkey p\nkeyup alt\nkeydown alt\nkey n\nkeyup alt\ntype Pé\nkeydown alt\nkey r\nkeyup alt\ntype pé\nkey enter\n' >"$work/script"
rm -f "$ORVALE_INI"
ORVALE_SCRIPT="$work/script" "$orvale" /a >"$work/out" 2>"$work/err" || fail "setting pé: $(cat "$work/err")"
grep -Eq '^password=([0-9a-f]{2} ){3}[0-9a-f]{2}$' "$ORVALE_INI" || fail "pé stored as: $(cat "$ORVALE_INI")"
save "at 1500\nkey space\nat 2000\nsnapshot $work/asked.png\ntype Pé\nkey enter\nat 3000\nsnapshot $work/late.png\n"
[ "$code" -eq 0 ] && [ -e "$work/asked.png" ] && [ ! -e "$work/late.png" ] || fail "the prompt did not take pé: exit $code"

# A stored password the prompt could never take (over 19 characters) counts
# as none, and says so, rather than lock the saver for good.
printf '[Screen Saver.Orvale]\npassword=%s\n' "$(scramble abcdefghijklmnopqrst)" >"$ORVALE_INI"
save "at 1500\nkey space\nat 2500\nsnapshot $work/late.png\n"
[ "$code" -eq 0 ] && [ ! -e "$work/late.png" ] || fail "an untypeable password locked the saver: exit $code"
grep -q '^orvale: the stored password cannot be typed' "$work/err" || fail "nothing said: $(cat "$work/err")"
exit 0
