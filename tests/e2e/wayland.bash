# Shared by the end-to-end tests on Wayland: a private headless sway, run by
# an unprivileged user (sway refuses root), the program and the input tool
# run by the same user, and a look at the outputs through grim. Sourced, not
# run; $orvale is set first.

set -u

# shellcheck source=common.bash
. "$(dirname "${BASH_SOURCE[0]}")/common.bash"

for tool in sway swaymsg grim wtype jq python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps installs the test packages)"
done
input_tool=$(dirname "$orvale")/wayland_input
[ -x "$input_tool" ] || fail "$input_tool is not built (it needs libwayland-dev, libxkbcommon-dev and wayland-scanner)"

# Root runs everything as nobody; anyone else as themselves. That user may
# not be able to read the build directory (a checkout in a private home), so
# what it runs is copied into the work directory, which is its own.
work=$(mktemp -d)
chmod 711 "$work"
user_spec=()
if [ "$(id -u)" -eq 0 ]; then
  user_spec=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
mkdir -p "$work/bin" "$work/home" "$work/run" "$work/tmp" "$work/config"
cp "$orvale" "$input_tool" "$work/bin/"
orvale=$work/bin/orvale
chmod 700 "$work/run"
[ ${#user_spec[@]} -gt 0 ] && chown -R nobody:nogroup "$work/bin" "$work/home" "$work/run" "$work/tmp" "$work/config"

sway_pid=""
app_pid=""
input_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$input_pid" ] && exec 7>&- && kill "$input_pid" 2>/dev/null
  [ -n "$sway_pid" ] && kill -TERM "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Runs a command as the session's user in the session's environment, and
# nothing of the caller's (no DISPLAY); NAME=VALUE arguments come first.
as_user() (
  as_user_exec "$@"
)
# The same in place of the calling shell: started in the background, $! is
# the command's own pid.
as_user_exec() {
  local vars=()
  while [ $# -gt 0 ] && [[ $1 == *=* ]]; do vars+=("$1"); shift; done
  exec "${user_spec[@]}" env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" \
    XDG_CONFIG_HOME="$work/config" TEMP="$work/tmp" ORVALE_INI="$work/config/control.ini" \
    ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "${vars[@]}" "$@"
}

# Starts sway with one headless output of each size given ("WxH", side by
# side from the left; one of 640x480 when none is), on a white background,
# without Xwayland and with the lines of $sway_config, and waits until it
# answers.
outputs=()
start_sway() {
  outputs=("${@:-640x480}")
  local config=$work/home/sway.config x=0 n=1 size
  { echo "xwayland disable"; echo "${sway_config:-}"; } >"$config"
  for size in "${outputs[@]}"; do
    echo "output HEADLESS-$n resolution $size position $x 0 bg #ffffff solid_color" >>"$config"
    x=$((x + ${size%x*}))
    n=$((n + 1))
  done
  layout_w=$x
  layout_h=0
  for size in "${outputs[@]}"; do [ "${size#*x}" -gt "$layout_h" ] && layout_h=${size#*x}; done
  as_user_exec WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS=${#outputs[@]} sway -c "$config" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  local socket=""
  for _ in $(seq 100); do
    socket=$(find "$work/run" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -printf '%f\n' | head -n1)
    ipc=$(find "$work/run" -maxdepth 1 -name 'sway-ipc.*' | head -n1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$socket" ] && [ -n "$ipc" ] || fail "sway did not start: $(tail -n 5 "$work/sway.log")"
  export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
  for _ in $(seq 50); do
    [ "$(as_user swaymsg -t get_outputs 2>/dev/null | jq length)" = ${#outputs[@]} ] && break
    sleep 0.1
  done
  [ "$(as_user swaymsg -t get_outputs | jq length)" = ${#outputs[@]} ] ||
    fail "sway has not the ${#outputs[@]} outputs asked for: $(as_user swaymsg -t get_outputs)"
  # The white background is drawn by swaybg, a client that comes up a moment later.
  sleep 0.5
}

# Starts the input tool with a pointer and a keyboard that stay until the
# test ends; `input LINE` gives it a command (see tests/tools/wayland_input.cpp).
start_input() {
  local fifo=$work/input.fifo
  mkfifo "$fifo"
  [ ${#user_spec[@]} -gt 0 ] && chown nobody "$fifo"
  as_user_exec "$work/bin/wayland_input" "$layout_w" "$layout_h" <"$fifo" >"$work/input.log" 2>&1 &
  input_pid=$!
  exec 7>"$fifo"
}
input() {
  echo "$*" >&7 || fail "the input tool is gone: $(cat "$work/input.log")"
  # Each command is done when the compositor has had it.
  sleep 0.2
  kill -0 "$input_pid" 2>/dev/null || fail "the input tool ended: $(cat "$work/input.log")"
}

# Keys through wtype (they reach SDL without text); then the input tool's
# keyboard is the seat's again, as a real one would be.
wtype_keys() {
  as_user wtype "$@" || fail "wtype $* failed"
  # After the compositor has seen wtype's keyboard go.
  sleep 0.3
  input reclaim
}

# Starts the program in the background as the session's user; NAME=VALUE
# arguments first set its environment.
start_app() {
  as_user_exec "$@" >"$work/out.log" 2>"$work/err.log" &
  app_pid=$!
}

# The program's windows as sway sees them, one a line: "W H X Y FLOATING
# FULLSCREEN TITLE" (FLOATING and FULLSCREEN yes or no).
windows() {
  as_user swaymsg -t get_tree | jq -r '.. | objects | select(.pid? != null and .type != "output")
    | "\(.rect.width) \(.rect.height) \(.rect.x) \(.rect.y) \(if .type == "floating_con" then "yes" else "no" end) \(if .fullscreen_mode > 0 then "yes" else "no" end) \(.name)"'
}

# Waits up to 10 s until sway shows $1 windows of the program (1 unless given).
wait_windows() {
  for _ in $(seq 100); do
    [ "$(windows | grep -vc swaybg)" -ge "${1:-1}" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/err.log")"
    sleep 0.1
  done
  fail "sway shows $(windows | wc -l) windows, not ${1:-1}: $(windows); stderr: $(cat "$work/err.log")"
}

# Takes a screenshot of output $1 (1 unless given) to $2 (PNG, kept for a
# look when KEEP_SHOTS names a directory) and prints "WHITE BLACK OTHER
# COLOURS FACE": how many pixels are the background's white, black, or any
# other colour, how many colours those others have, and how many of them are
# the grey of the dialogs' face.
shot_colours() {
  local n=${1:-1} name=${2:-shot}
  as_user grim -o "HEADLESS-$n" -t ppm - >"$work/$name.ppm" 2>"$work/grim.log" ||
    fail "grim could not read output $n: $(cat "$work/grim.log")"
  if [ -n "${KEEP_SHOTS:-}" ]; then
    as_user grim -o "HEADLESS-$n" - >"$KEEP_SHOTS/$name.png" 2>/dev/null
  fi
  python3 - "$work/$name.ppm" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
# P6, width, height, maximum, then the pixels.
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace(): at += 1
    end = at
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[at:end]); at = end
pixels = data[at + 1:]
white = black = other = face = 0
seen = set()
for i in range(0, len(pixels) - 2, 3):
    c = pixels[i:i + 3]
    if c == b'\xff\xff\xff': white += 1
    elif c == b'\x00\x00\x00': black += 1
    else:
        other += 1
        seen.add(c)
        if c == b'\xc0\xc0\xc0': face += 1
print(white, black, other, len(seen), face)
PY
}

# The tests that look at the picture give the saver a fixed seed (-r5), so
# that what it draws first is the same on every run.
#
# Waits up to 10 s until output $1 (1 unless given) shows the picture: no
# background left (the picture's own lines may be white: less than 1 % of
# it), and lines of at least two colours.
wait_picture() {
  local white black other colours
  for _ in $(seq 50); do
    read -r white black other colours _ < <(shot_colours "${1:-1}" "picture${1:-1}")
    [ $((white * 100)) -lt $((white + black + other)) ] && [ "$other" -gt 1000 ] && [ "$colours" -ge 2 ] &&
      return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/err.log")"
    sleep 0.2
  done
  fail "output ${1:-1} shows $white background, $black black and $other other pixels ($colours colours)"
}
