#!/usr/bin/env bash
# Run modes by command line: preview and a running saver end at once with
# nothing shown; "/s" and its variants save, found anywhere in the line;
# everything else opens the setup dialog (or, with "/a", the password setup).
set -u
n=0
orvale=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME SCRIPT ARGS...: runs the program in its own runtime directory.
run() {
  local name=$1 script=$2
  shift 2
  mkdir -p "$dir/$name"
  printf '%b' "$script" >"$dir/$name/script"
  env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=64x48x8 ORVALE_SCRIPT="$dir/$name/script" \
    ORVALE_INI="$dir/$name/control.ini" TEMP="$dir/$name" XDG_RUNTIME_DIR="${RUNTIME:-$dir/$name}" KR=1 \
    "$orvale" "$@" >"$dir/$name/out" 2>"$dir/$name/err"
  echo $? >"$dir/$name/code"
}
code() { cat "$dir/$1/code"; }
err() { cat "$dir/$1/err"; }
saved() { [ -f "$dir/$1/trace.txt" ] && head -n 1 "$dir/$1/trace.txt" | grep -q '^savewin line 480'; }

# Ends at once: exit 0, nothing on standard error, no saver started. Without
# a script a waiting program would end with 75 instead.
for args in "/p" "/p /s" "/s/p" "-s /p -l"; do
  name=quiet$((++n))
  # shellcheck disable=SC2086
  run "$name" "" $args -l
  [ "$(code "$name")" -eq 0 ] || fail "'$args': exit $(code "$name"): $(err "$name")"
  [ -z "$(err "$name")" ] || fail "'$args' showed: $(err "$name")"
  saved "$name" && fail "'$args' started the saver"
done

# Saving mode, the option found anywhere and case-sensitive.
for args in "/s" "-s" "/S" "-S" "-sx" "x/s" "a/sb" "-l/s"; do
  name=save$((++n))
  run "$name" "at 500\nkey space\n" "$args" -l
  [ "$(code "$name")" -eq 0 ] || fail "'$args': exit $(code "$name"): $(err "$name")"
  saved "$name" || fail "'$args' did not save"
done

# The configuration: an empty line, "/P" (not "/p"), anything else. The
# setup dialog answers its Uninstall mnemonic with the note; Esc ends it.
for args in "" "/P" "-x" "/A"; do
  name=config$((++n))
  # shellcheck disable=SC2086
  run "$name" "at 300\nkey u\nat 600\nkey enter\nat 900\nkey esc\n" $args
  [ "$(code "$name")" -eq 0 ] || fail "'$args': exit $(code "$name"): $(err "$name")"
  grep -q '^Uninstall: To uninstall Orvale' "$dir/$name/err" || fail "'$args' gave: $(err "$name")"
done

# "/a" wins over "/s": the password setup refuses an empty new password.
run pw "at 300\nkeydown alt\nkey p\nkeyup alt\nkey enter\nat 600\nkey enter\nat 900\nkey esc\n" /a /s -l
[ "$(code pw)" -eq 0 ] || fail "/a /s: exit $(code pw): $(err pw)"
grep -q '^Brackwen: Enter new password' "$dir/pw/err" || fail "/a /s gave: $(err pw)"
saved pw && fail "/a /s started the saver"

# Odd bytes on the command line are safe: overlong numbers, options at the end.
run odd "at 500\nkey space\n" "/s -r99999999999999999999 -m1e999 -d" -l -r
[ "$(code odd)" -eq 0 ] || fail "odd line: exit $(code odd): $(err odd)"
saved odd || fail "odd line did not save"

# While a saver runs, every new start ends at once, the configuration too.
export RUNTIME=$dir/shared
mkdir -p "$RUNTIME"
run first "sleep 4000\nkey space\n" /s &
first=$!
for _ in $(seq 50); do
  [ -e "$RUNTIME/orvale-windowsscreensaverclass.lock" ] && break
  sleep 0.1
done
sleep 0.5
run second "" /s -l
run third "" ""
wait $first
[ "$(code first)" -eq 0 ] || fail "first copy: exit $(code first): $(err first)"
for name in second third; do
  [ "$(code $name)" -eq 0 ] || fail "$name copy: exit $(code $name)"
  [ -z "$(err $name)" ] || fail "$name copy showed: $(err $name)"
  saved $name && fail "$name copy started the saver"
done
exit 0
