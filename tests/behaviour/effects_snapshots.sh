#!/usr/bin/env bash
# Snapshots of the first effect guard the drawing: the same options and
# script give the same PNG bytes, and a few of them are known by their hash.
# With RECORD=1 the table is printed afresh instead of checked.
set -euo pipefail
orvale=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "effects_snapshots: $*" >&2
  exit 1
}

# snap NAME SCREEN SEED TIME: the screen at TIME ms of a run with that seed.
snap() {
  local name=$1 screen=$2 seed=$3 at=$4
  local dir=$work/$name
  mkdir -p "$dir"
  printf 'at %s\nsnapshot %s\nkey space\n' "$at" "$dir/shot.png" >"$dir/script.txt"
  local rc=0
  TEMP=$dir ORVALE_VIDEO=headless ORVALE_SCREEN=$screen ORVALE_SCRIPT=$dir/script.txt \
    ORVALE_INI=$dir/control.ini XDG_RUNTIME_DIR=$dir "$orvale" /s "-r$seed" >"$dir/out.txt" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc: $(cat "$dir/out.txt")"
  [ -s "$dir/shot.png" ] || fail "$name: no snapshot"
  sha256sum <"$dir/shot.png" | cut -d' ' -f1
}

# name, screen, seed, time in ms, sha256 of the PNG
table=(
  "p8-7 640x480x8 7 3000 4412d9f9fa02b3350b0b791dab4fdf7a1ccbbe1ebc62045fd89c73aa75c28815"
  "p24-7 640x480x24 7 3000 cdaf20796eb537331afb20b9903be32c13926fa73a70d2cad2349f3e19eca27c"
  "p4-7 640x480x4 7 3000 b8d54f72cd537927f9e9bc5678e37e93e45bc0825963a5fe725ddf92e0c0761c"
  "p8-123 320x200x8 123 10000 ed36043ce8b0673dc3304459818dfa2e1f1129d97ac437737c0ec4af8d80c3ff"
  "p8-5 640x480x8 5 30000 a6025314dbac9c6a7d793eaf2cf6602598188952c2f7031bcc7457210eecfb6a"
  "p24-42 800x600x24 42 45000 ad29590583aacf73a442c80175f7b2e0a48eb5be1f73069ee70ac4dc985ff129"
)

first=$(snap repeat 640x480x8 7 3000)
again=$(snap repeat2 640x480x8 7 3000)
[ "$first" = "$again" ] || fail "two runs with the same options gave different snapshots"

for row in "${table[@]}"; do
  read -r name screen seed at want <<<"$row"
  got=$(snap "$name" "$screen" "$seed" "$at")
  if [ "${RECORD:-0}" = 1 ]; then
    echo "  \"$name $screen $seed $at $got\""
  elif [ "$got" != "$want" ]; then
    fail "$name ($screen, seed $seed, at $at ms): sha256 $got, expected $want"
  fi
done

echo "effects_snapshots: ok"
