#!/usr/bin/env bash
# The password setup ("/a"), driven from the keyboard as a person would:
# setting, changing and removing the password, and every refusal, which
# shows its message and writes nothing.
set -u
orvale=$1
source "$(dirname "$0")/common.bash"
fail() { echo "FAIL: $*" >&2; exit 1; }
headless_home 640x480x8

alt() { printf 'keydown alt\nkey %s\nkeyup alt\n' "$1"; }

# setup STORED SCRIPT: runs "/a" on a settings file holding the stored form
# (none for ""); the exit code in $code.
setup() {
  if [ -n "$1" ]; then
    printf '[Screen Saver.Orvale]\npassword=%s\n' "$1" >"$ORVALE_INI"
  else
    rm -f "$ORVALE_INI"
  fi
  printf 'at 300\n%b\n' "$2" >"$work/script"
  ORVALE_SCRIPT="$work/script" "$orvale" /a >"$work/out" 2>"$work/err"
  code=$?
}
stored() { sed -n 's/^password=//p' "$ORVALE_INI" 2>/dev/null; }

# A first password, typed and retyped in other cases: stored lowered.
setup "" "$(alt p)\n$(alt n)
type Ab1
$(alt r)
type aB1
key enter"
[ "$code" -eq 0 ] || fail "first password: exit $code: $(cat "$work/err")"
[ "$(stored)" = "$(scramble ab1)" ] || fail "stored '$(stored)', not the form of ab1"
[ "$(stored)" = "2e 10 47 f4" ] || fail "the stored form changed: $(stored)"
[ ! -s "$work/err" ] || fail "a first password said: $(cat "$work/err")"
grep -rqi "ab1" "$TEMP" "$work/out" "$work/err" && fail "the password was written out"

# Refusals: the message, then OK on it and Cancel on the dialog; the
# settings file is untouched.
ab1=$(scramble ab1)
while IFS='|' read -r name initial keys message; do
  [ -n "$name" ] || continue
  script=$(printf '%b' "$keys" | sed -e 's/^A\(.\)$/keydown alt\nkey \1\nkeyup alt/')
  setup "$initial" "$script
at 2000
key enter
at 2500
key esc"
  [ "$code" -eq 0 ] || fail "$name: exit $code: $(cat "$work/err")"
  grep -qx "Brackwen: $message" "$work/err" || fail "$name: said '$(cat "$work/err")', not '$message'"
  [ "$(stored)" = "$initial" ] || fail "$name: the stored password became '$(stored)'"
done <<EOF2
no new password||Ap\nkey enter|Enter new password
retyped otherwise||Ap\nAn\ntype abc\nAr\ntype abd\nkey enter|Retyped password is not the same as the new password
wrong old password|$ab1|Al\ntype xx\nAn\ntype new\nAr\ntype new\nkey enter|Old password is not correct
old password in capitals|$ab1|Al\ntype AB1\nAn\ntype new\nAr\ntype new\nkey enter|Old password is not correct
removal without the old one|$ab1|Ap\nkey enter|Enter old password
removal with a wrong one|$ab1|Ap\nAl\ntype zz\nkey enter|Old password is not correct
EOF2

# The three fields show a "*" for each character typed, whatever it is: two
# different entries, and asterisks typed as such, give the same picture, and
# one with nothing typed another.
# masked NAME OLD NEW RETYPE: a snapshot NAME.png with each field's text
# typed ("-" types nothing) and the focus left in the last field.
masked() {
  local name=$1 keys="" field text
  shift
  for field in l n r; do
    text=$1
    shift
    keys+="$(alt $field)\n"
    [ "$text" = - ] || keys+="type $text\n"
  done
  setup "$ab1" "${keys}at 1000\nsnapshot $work/$name.png\nkey esc"
  [ "$code" -eq 0 ] && [ -s "$work/$name.png" ] || fail "$name: exit $code, no snapshot: $(cat "$work/err")"
}
masked typed ab1 Xy2 Xy2
masked other Qz9 k7m P0q
masked stars '***' '***' '***'
masked empty - - -
cmp -s "$work/typed.png" "$work/other.png" || fail "two different passwords look different in the fields"
cmp -s "$work/typed.png" "$work/stars.png" || fail "the fields show more than a '*' for each character"
cmp -s "$work/typed.png" "$work/empty.png" && fail "the fields show nothing of what was typed"

# Changing it: the old one as stored, the new one twice.
setup "$ab1" "$(alt l)
type ab1
$(alt n)
type Xy
$(alt r)
type xY
key enter"
[ "$code" -eq 0 ] && [ "$(stored)" = "$(scramble xy)" ] || fail "change: exit $code, stored '$(stored)'"

# Removing it: box cleared, the right old password: the key goes.
setup "$ab1" "$(alt p)\n$(alt l)
type ab1
key enter"
[ "$code" -eq 0 ] || fail "removal: exit $code: $(cat "$work/err")"
grep -q '^password' "$ORVALE_INI" && fail "removal left: $(cat "$ORVALE_INI")"

# No box and nothing stored: OK writes nothing and ends.
setup "" "key enter"
[ "$code" -eq 0 ] && [ ! -e "$ORVALE_INI" ] || fail "an empty OK: exit $code, wrote $(cat "$ORVALE_INI" 2>/dev/null)"

# The fields take 19 characters; the rest of a long entry is cut.
setup "" "$(alt p)\n$(alt n)
type abcdefghijklmnopqrstuvwxy
$(alt r)
type abcdefghijklmnopqrsZZZ
key enter"
[ "$code" -eq 0 ] && [ "$(stored)" = "$(scramble abcdefghijklmnopqrs)" ] || fail "long entry: exit $code, stored '$(stored)'"

# Cancel writes nothing, and so does closing the dialog with Alt+F4.
for keys in "key esc" "keydown alt
key f4
keyup alt"; do
  setup "$ab1" "$(alt p)
$keys"
  [ "$code" -eq 0 ] && [ "$(stored)" = "$ab1" ] || fail "'$keys': exit $code, stored '$(stored)'"
done
exit 0
