#!/usr/bin/env bash
# The saver under a real window manager (openbox) with a panel (tint2) that
# keeps itself above ordinary windows: the saver's window asks to be
# fullscreen and above from the start, covers the panel, takes the keyboard,
# and a key ends it with exit code 0.
orvale=$1
source "$(dirname "$0")/x11.bash"
command -v openbox >/dev/null || fail "openbox is not installed (package openbox)"
command -v tint2 >/dev/null || fail "tint2 is not installed (package tint2)"
command -v xprop >/dev/null || fail "xprop is not installed (package x11-utils)"

start_x
export HOME=$work
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
# A red panel along the bottom, above ordinary windows.
cat >"$work/tint2rc" <<'RC'
rounded = 0
border_width = 0
background_color = #ff0000 100
border_color = #ff0000 100
panel_background_id = 1
panel_items = C
panel_size = 100% 30
panel_position = bottom center horizontal
panel_layer = top
strut_policy = follow_size
time1_format = %H:%M
clock_font_color = #ff0000 100
RC
tint2 -c "$work/tint2rc" >"$work/tint2.log" 2>&1 &
panel_pid=$!
cleanup_wm() {
  kill "$panel_pid" "$wm_pid" 2>/dev/null
  cleanup
}
trap cleanup_wm EXIT

# How many of 16 points along the panel's strip are the panel's red.
red_samples() {
  local shot="$work/strip.xwd"
  xwd -root -silent >"$shot" || fail "xwd could not read the screen"
  read -r header_size _ _ _ width height _ byte_order _ _ _ _ bpl _ _ _ _ _ _ ncolors \
    < <(od -An -v -tu4 --endian=big -N 80 "$shot" | tr -s ' \n' ' ')
  local data=$((header_size + ncolors * 12)) red=0 y=$((height - 15))
  for i in $(seq 0 15); do
    local x=$(((width - 1) * i / 15)) px
    px=$(od -An -tx1 -j $((data + y * bpl + x * 4)) -N 4 "$shot" | tr -d ' \n')
    case "$byte_order:$px" in
      0:0000ff* | 1:??ff0000) red=$((red + 1)) ;;
    esac
  done
  echo "$red"
}

for _ in $(seq 50); do
  [ "$(red_samples)" -ge 15 ] && break
  sleep 0.1
done
[ "$(red_samples)" -ge 15 ] || fail "the panel did not come up: $(cat "$work/tint2.log")"

# Once as set up, once with "stay on top": both cover the panel, the second
# also asks to be kept above.
for on_top in no yes; do
  [ "$on_top" = yes ] && printf '[Screen Saver.Orvale]\nstay on top=yes\n' >"$ORVALE_INI"
  start_app /s
  id=$(wait_window) || exit 1
  for _ in $(seq 30); do
    red=$(red_samples)
    [ "$red" -le 1 ] && break
    sleep 0.1
  done
  [ "$red" -le 1 ] || fail "$red of 16 points of the panel still show above the saver"
  state=$(xprop -id "$id" _NET_WM_STATE 2>/dev/null)
  case "$state" in
    *_NET_WM_STATE_FULLSCREEN*) ;;
    *) fail "the window is not fullscreen: $state" ;;
  esac
  case "$on_top:$state" in
    yes:*_NET_WM_STATE_ABOVE* | no:*) ;;
    *) fail "with stay on top the window is not kept above: $state" ;;
  esac
  read -r w h x y < <(window_geometry "$id")
  [ "$w $h $x $y" = "$screen_w $screen_h 0 0" ] ||
    fail "the window is ${w}x${h} at $x,$y, not the whole ${screen_w}x${screen_h} screen"

  sleep 0.3
  xdotool key x
  wait_exit 5
  [ "$app_rc" = 0 ] || fail "exit code $app_rc after a key; stderr: $(cat "$work/err.log")"
  for _ in $(seq 20); do
    [ "$(red_samples)" -ge 15 ] && break
    sleep 0.1
  done
  [ "$(red_samples)" -ge 15 ] || fail "the panel did not come back"
done
echo "PASS"
