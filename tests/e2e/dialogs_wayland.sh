#!/usr/bin/env bash
# The dialogs of the configuration modes on a tiling Wayland compositor (a
# headless sway): the setup dialog and the password dialog each come up in a
# window of their own size, which sway floats instead of stretching over its
# tiles, and show the dialog; Esc is Cancel.
orvale=$1
source "$(dirname "$0")/wayland.bash"

start_sway 1280x720

# $1 names the dialog, the rest is the command line. Checks the window and
# what it shows, then cancels the dialog.
dialog() {
  local name=$1 w h x y floating full title face
  shift
  start_app "$orvale" "$@"
  wait_windows
  sleep 1
  read -r w h x y floating full title < <(windows)
  [ "$floating" = yes ] && [ "$full" = no ] ||
    fail "the $name window is not floating on its own (floating $floating, fullscreen $full): $(windows)"
  [ "$w" -gt 200 ] && [ "$w" -lt 640 ] && [ "$h" -gt 100 ] && [ "$h" -lt 480 ] ||
    fail "the $name window is ${w}x${h} on a 1280x720 output: $(windows)"
  read -r _ _ _ _ face < <(shot_colours 1 "$name")
  [ "$face" -gt $((w * h / 2)) ] || fail "the $name window shows $face dialog pixels of $((w * h))"
  wtype_keys -k Escape
  wait_exit 5
  [ "$app_rc" = 0 ] || fail "Esc on the $name dialog: exit code $app_rc; stderr: $(cat "$work/err.log")"
}

start_input
dialog setup
dialog password /a
echo "PASS"
