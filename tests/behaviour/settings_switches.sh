#!/usr/bin/env bash
# "ignore mouse" is on for exactly "yes": then neither a click nor a mouse
# jump ends the saver; any other value (also "Yes") leaves the mouse waking it.
set -u
orvale=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# check VALUE WAKES: a click, then a jump, then a snapshot and a key.
check() {
  local value=$1 wakes=$2 run=$dir/run$((++n))
  mkdir -p "$run"
  printf '[Screen Saver.Orvale]\n%s\n' "$value" >"$run/control.ini"
  cat >"$run/script" <<END
at 500
move 10 10
at 1000
click left
at 1500
move 200 200
at 2000
snapshot $run/after.png
key space
END
  env -i PATH="$PATH" ORVALE_VIDEO=headless ORVALE_SCREEN=320x240x8 ORVALE_SCRIPT="$run/script" \
    ORVALE_INI="$run/control.ini" TEMP="$run" XDG_RUNTIME_DIR="$run" \
    "$orvale" /s >"$run/out" 2>"$run/err"
  local code=$?
  [ "$code" -eq 0 ] || fail "'$value': exit $code: $(cat "$run/err")"
  if [ "$wakes" = yes ]; then
    [ -e "$run/after.png" ] && fail "'$value': the mouse did not wake the saver"
  else
    [ -e "$run/after.png" ] || fail "'$value': the mouse woke the saver"
  fi
  # Reading the settings never rewrites the switches.
  grep -qxF "$value" "$run/control.ini" || fail "'$value' was not kept"
}

n=0
check "ignore mouse=yes" no
check "ignore mouse=Yes" yes
check "ignore mouse=YES" yes
check "ignore mouse=no" yes
check "; none" yes
# The other switches do not change the wake-up rules.
check "hide mouse=yes" yes
check "stay on top=yes" yes

# A script that runs out ends the run with 75 whatever the switches, also
# with the mouse hidden, whose showing again must not outlive the platform
# (with KR no fault trap hides a crash there).
for kr in "" 1; do
  run=$dir/ended$kr
  mkdir -p "$run"
  printf '[Screen Saver.Orvale]\nhide mouse=yes\n' >"$run/control.ini"
  printf 'at 1000\nkey shift\n' >"$run/script"
  env -i PATH="$PATH" ${kr:+KR=$kr} ORVALE_VIDEO=headless ORVALE_SCREEN=320x240x8 ORVALE_SCRIPT="$run/script" \
    ORVALE_INI="$run/control.ini" TEMP="$run" XDG_RUNTIME_DIR="$run" \
    "$orvale" /s >"$run/out" 2>"$run/err"
  code=$?
  [ "$code" -eq 75 ] || fail "hide mouse, KR='$kr': the ended script gave exit $code: $(cat "$run/err")"
  grep -qx "orvale: input script ended" "$run/err" || fail "hide mouse, KR='$kr': no word of the script's end"
done
exit 0
