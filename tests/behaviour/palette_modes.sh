#!/usr/bin/env bash
# The palette modes as the screen shows them: on the 8-bit display the free
# system entries hold generated colours unless "-p" is given, and on the
# 24-bit display "-p" changes nothing.
set -euo pipefail
orvale=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "palette_modes: $*" >&2
  exit 1
}

# snap NAME SCREEN ARGS...: the screen after one second of saving.
snap() {
  local name=$1 screen=$2
  shift 2
  local dir=$work/$name
  mkdir -p "$dir"
  printf 'at 1000\nsnapshot %s\nkey space\n' "$dir/shot.png" >"$dir/script.txt"
  local rc=0
  TEMP=$dir ORVALE_VIDEO=headless ORVALE_SCREEN=$screen ORVALE_SCRIPT=$dir/script.txt \
    ORVALE_INI=$dir/control.ini XDG_RUNTIME_DIR=$dir "$orvale" "$@" >"$dir/out.txt" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc: $(cat "$dir/out.txt")"
  [ -s "$dir/shot.png" ] || fail "$name: no snapshot"
  echo "$dir/shot.png"
}

# The indexed snapshot's palette, one "r g b" line per entry.
plte() {
  local png=$1 off len
  off=$(grep -boa PLTE "$png" | head -1 | cut -d: -f1)
  [ -n "$off" ] || fail "$png: no palette chunk"
  len=$(od -An -tu4 --endian=big -j $((off - 4)) -N4 "$png" | tr -d ' ')
  [ "$len" -eq 768 ] || fail "$png: palette of $len bytes, expected 256 entries"
  od -An -v -tu1 -w3 -j $((off + 4)) -N 768 "$png" | awk '{print $1, $2, $3}'
}

free_entries() { sed -n '11,246p'; }
reserved_entries() { sed -n '1,10p;247,256p'; }

with=$(snap with 64x48x8 /s -r42)
without=$(snap without 64x48x8 /s -p -r42)
plte "$with" >"$work/with.txt"
plte "$without" >"$work/without.txt"

cmp -s <(reserved_entries <"$work/with.txt") <(reserved_entries <"$work/without.txt") ||
  fail "the reserved entries differ between the two runs"
# Nobody realises a palette with "-p": the free entries stay black.
if free_entries <"$work/without.txt" | grep -qv '^0 0 0$'; then
  fail "with -p the free system entries were changed"
fi
colours=$(free_entries <"$work/with.txt" | sort -u | wc -l)
[ "$colours" -ge 8 ] || fail "the generated palette shows only $colours distinct colours"

true24=$(snap true24 64x48x24 /s -r42)
true24p=$(snap true24p 64x48x24 /s -p -r42)
cmp -s "$true24" "$true24p" || fail "-p changed the picture on the 24-bit display"

echo "palette_modes: ok"
