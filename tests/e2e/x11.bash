# Shared by the end-to-end tests: a private X server, a private home for the
# program, and a look at the screen. Sourced, not run.

set -u

# shellcheck source=common.bash
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

# A work directory with everything the program may write, removed at exit
# together with the X server and any program still running.
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/tmp" "$work/run" "$work/config"
chmod 700 "$work/run"
export TEMP="$work/tmp" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
export ORVALE_INI="$work/config/control.ini" ORVALE_VIDEO=sdl SDL_VIDEODRIVER=x11
unset ORVALE_SCREEN ORVALE_SCRIPT XSCREENSAVER_WINDOW KR
# Under the sanitizers, memory errors still count, but not leaks: the X
# libraries SDL loads keep a few blocks to the end and are unloaded before
# the leak check, which then cannot tell whose they were. The headless
# behaviour tests check the program's own leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

screen_w=320
screen_h=240

# Starts Xvfb on a free display with a white root, so that anything the
# program draws over it shows; with $1 X screens (1 unless given), each
# screen_w x screen_h. The test fails when there is no X server.
# -noreset: a server that resets when its last client leaves (xdotool, say)
# refuses the connections made meanwhile.
start_x() {
  command -v Xvfb >/dev/null || fail "Xvfb is not installed (package xvfb)"
  command -v xdotool >/dev/null || fail "xdotool is not installed (package xdotool)"
  command -v xwd >/dev/null || fail "xwd is not installed (package x11-apps)"
  local screens=() n
  for ((n = 0; n < ${1:-1}; n++)); do screens+=(-screen "$n" "${screen_w}x${screen_h}x24"); done
  Xvfb -displayfd 3 "${screens[@]}" -wr -noreset -nolisten tcp \
    3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  await_x Xvfb "$work/xvfb.log"
}

# Waits for the X server just started in the background with -displayfd 3
# writing to $work/display, whose pid is in xvfb_pid (cleanup ends it), and
# exports its DISPLAY. $1 names the server, $2 is its log.
await_x() {
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "$1 did not start: $(tail -n 5 "$2")"
  export DISPLAY=":$(head -n1 "$work/display")"
  for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "$1 on $DISPLAY does not answer: $(tail -n 5 "$2")"
}

# Starts openbox on the X server and waits until it manages the desktops;
# cleanup ends it with the rest.
wm_pid=""
start_openbox() {
  command -v openbox >/dev/null || fail "openbox is not installed (package openbox)"
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    [ "$(xdotool get_num_desktops 2>/dev/null)" -gt 1 ] 2>/dev/null && return 0
    sleep 0.1
  done
  fail "openbox did not start: $(cat "$work/openbox.log")"
}

# Builds the small X client of the tests (x11_probe.c) as $probe.
probe="$work/x11_probe"
build_probe() {
  command -v cc >/dev/null || fail "no C compiler (package build-essential)"
  cc -O2 -o "$probe" "$(dirname "${BASH_SOURCE[0]}")/x11_probe.c" -lX11 -lXtst 2>"$work/cc.log" ||
    fail "x11_probe does not build (packages libx11-dev, libxtst-dev): $(cat "$work/cc.log")"
}

# Starts the program in the background with the given arguments.
start_app() {
  "$orvale" "$@" >"$work/out.log" 2>"$work/err.log" &
  app_pid=$!
}

# The id of the program's window, once it is there.
wait_window() {
  local id
  id=$(timeout 15 xdotool search --sync --name "Orvale ScreenSaver" 2>/dev/null | head -n1)
  [ -n "$id" ] || fail "no window appeared; stderr: $(cat "$work/err.log")"
  echo "$id"
}

# Width, height and position of a window as "W H X Y".
window_geometry() {
  local WIDTH="" HEIGHT="" X="" Y=""
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  echo "$WIDTH $HEIGHT $X $Y"
}

# The id of the root window.
root_window() {
  xdotool search --maxdepth 0 --name '' 2>/dev/null | head -n1
}

# Reads the screen through xwd and prints how many of a 9 x 9 grid of sample
# points are still the white of the bare root window.
white_samples() {
  local shot="$work/shot.xwd"
  xwd -root -silent >"$shot" || fail "xwd could not read the screen"
  # XWD: a header of big-endian 32-bit fields, the window name, the colour
  # map (12 bytes an entry), then the pixels.
  read -r header_size _ format depth width height _ byte_order _ _ _ bpp bpl _ _ _ _ _ _ ncolors \
    < <(od -An -v -tu4 --endian=big -N 80 "$shot" | tr -s ' \n' ' ')
  [ "$format" = 2 ] || fail "xwd wrote pixmap format $format, not ZPixmap"
  [ "$bpp" = 32 ] || fail "xwd wrote $bpp bits a pixel, not 32 (depth $depth)"
  local data=$((header_size + ncolors * 12)) white=0
  for gy in 0 1 2 3 4 5 6 7 8; do
    for gx in 0 1 2 3 4 5 6 7 8; do
      local x=$(((width - 1) * gx / 8)) y=$(((height - 1) * gy / 8))
      local px
      px=$(od -An -tx1 -j $((data + y * bpl + x * 4)) -N 4 "$shot" | tr -d ' \n')
      # Either byte order: the three colour bytes of white are ff.
      case "$byte_order:$px" in
        0:ffffff* | 1:??ffffff) white=$((white + 1)) ;;
      esac
    done
  done
  echo "$white"
}

# Reads X screen $1 (0 unless given) through xwd and prints "DRAWN COLOURS":
# how many pixels are neither black nor white, and how many colours those
# pixels have.
drawn_pixels() {
  local shot="$work/shot$${1:-0}.xwd"
  DISPLAY="${DISPLAY%.*}.${1:-0}" xwd -root -silent >"$shot" || fail "xwd could not read screen ${1:-0}"
  read -r header_size _ format _ width height _ byte_order _ _ _ bpp bpl _ _ _ _ _ _ ncolors \
    < <(od -An -v -tu4 --endian=big -N 80 "$shot" | tr -s ' \n' ' ')
  [ "$format" = 2 ] && [ "$bpp" = 32 ] || fail "xwd wrote format $format at $bpp bits a pixel"
  # Each pixel as one little-endian word: the colour is its low three bytes
  # when xwd wrote the least significant byte first, else its high three.
  od -An -v -tx4 --endian=little -j $((header_size + ncolors * 12)) -N $((bpl * height)) "$shot" |
    awk -v order="$byte_order" '{
      for (i = 1; i <= NF; i++) {
        c = order == 0 ? substr($i, 3, 6) : substr($i, 1, 6)
        if (c != "000000" && c != "ffffff") { drawn++; seen[c] = 1 }
      }
    } END { n = 0; for (c in seen) n++; print drawn + 0, n }'
}

# Reads the screen through xwd and prints "WHITE BLACK OTHER": how many
# pixels of the rectangle from ($1, $2) to ($3, $4), right and bottom
# excluded, are white, black, or any other colour.
region_colours() {
  local shot="$work/region.xwd" y
  xwd -root -silent >"$shot" || fail "xwd could not read the screen"
  read -r header_size _ format _ width height _ byte_order _ _ _ bpp bpl _ _ _ _ _ _ ncolors \
    < <(od -An -v -tu4 --endian=big -N 80 "$shot" | tr -s ' \n' ' ')
  # 32 bits a pixel from Xvfb; some drivers' servers pack depth 24 in 24.
  [ "$format" = 2 ] && { [ "$bpp" = 32 ] || [ "$bpp" = 24 ]; } ||
    fail "xwd wrote format $format at $bpp bits a pixel"
  local bytes=$((bpp / 8))
  for ((y = $2; y < $4; y++)); do
    od -An -v -tx1 -w$((($3 - $1) * bytes)) -j $((header_size + ncolors * 12 + y * bpl + $1 * bytes)) \
      -N $((($3 - $1) * bytes)) "$shot"
  done | awk -v bytes="$bytes" -v order="$byte_order" '{
      # The colour is the first three bytes of a pixel, or of a 32-bit one
      # written most significant byte first, the last three.
      skip = bytes == 4 && order == 1 ? 1 : 0
      for (i = 1; i + bytes - 1 <= NF; i += bytes) {
        c = $(i + skip) $(i + skip + 1) $(i + skip + 2)
        if (c == "ffffff") white++; else if (c == "000000") black++; else other++
      }
    } END { print white + 0, black + 0, other + 0 }'
}

# Starts an X server with the dummy video driver and two RandR monitors side
# by side on one X screen, as a desktop with two outputs has them (Xvfb has
# a single output): 640x480 at the left, the primary, and 800x600 beside it,
# in the arrays left and right as "X0 Y0 X1 Y1". Needs root (or a console
# login); the caller skips otherwise.
start_two_monitors() {
  [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    fail "the dummy video driver is not installed (package xserver-xorg-video-dummy)"
  local tool
  for tool in Xorg xrandr xsetroot; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
  done
  left=(0 0 640 480)
  right=(640 0 1440 600)
  cat >"$work/xorg.conf" <<'EOF'
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 32768
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    DefaultFbBpp 32
    SubSection "Display"
      Depth 24
      Virtual 1440 600
    EndSubSection
EndSection
EOF
  Xorg -displayfd 3 -fbbpp 32 -config "$work/xorg.conf" -logfile "$work/xorg.log" -noreset -nolisten tcp \
    3>"$work/display" >"$work/xorg.out" 2>&1 &
  xvfb_pid=$!  # cleanup() ends it like the usual server
  await_x Xorg "$work/xorg.out"
  xrandr --newmode 640x480_t 23.75 640 664 720 800 480 483 487 500 -hsync +vsync &&
    xrandr --newmode 800x600_t 38.25 800 832 912 1024 600 603 607 624 -hsync +vsync &&
    xrandr --addmode DUMMY0 640x480_t && xrandr --addmode DUMMY1 800x600_t &&
    xrandr --output DUMMY0 --mode 640x480_t --pos 0x0 --primary &&
    xrandr --output DUMMY1 --mode 800x600_t --pos 640x0 ||
    fail "xrandr could not set up two monitors: $(xrandr 2>&1 | head -n 5)"
  # A plain query makes the server probe its outputs afresh; until one does,
  # clients that ask for the current set-up (SDL does) see the old one.
  xrandr >/dev/null
  [ "$(xrandr --listmonitors | head -n1)" = "Monitors: 2" ] ||
    fail "xrandr shows $(xrandr --listmonitors | head -n1), not two monitors"
}
