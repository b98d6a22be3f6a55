# Set-up shared by the behaviour tests, sourced after `orvale=$1`: a work
# directory removed at exit, and `headless_home SCREEN`, which gives the
# program a headless screen and a home of its own in it (settings, trace
# directory, lock directory), with nothing of the desktop it runs on.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# await_up FILE PID WHAT LOG: the copy PID has written FILE (its first
# snapshot) within 10 s; the test fails, naming WHAT, when it ends first
# (with LOG, its standard error) or never does.
await_up() {
  local file=$1 pid=$2 what=$3 log=$4
  for _ in $(seq 200); do
    [ -f "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "$what ended early: $(cat "$log")"
    sleep 0.05
  done
  fail "$what never came up"
}

# video_readers: sets python to a python3 with PIL (Debian's may sit beside
# another python3 on PATH) and makes sure of ffprobe.
video_readers() {
  python=
  for p in python3 /usr/bin/python3; do
    if "$p" -c 'import PIL' 2>/dev/null; then python=$p; break; fi
  done
  [ -n "$python" ] || fail "no python3 with PIL (Debian python3-pil)"
  command -v ffprobe >/dev/null || fail "no ffprobe (Debian ffmpeg)"
}

headless_home() {
  mkdir -p "$work/tmp" "$work/run"
  chmod 700 "$work/run"
  export ORVALE_VIDEO=headless ORVALE_SCREEN=$1 TEMP="$work/tmp" XDG_RUNTIME_DIR="$work/run"
  export XDG_CONFIG_HOME="$work/config" ORVALE_INI="$work/control.ini"
  unset XSCREENSAVER_WINDOW KR DISPLAY WAYLAND_DISPLAY
}

source "$(dirname "${BASH_SOURCE[0]}")/scramble.bash"

# reserved_only PNG X Y W H: the area holds nothing but the 20 reserved
# colours, and the dialogs' face and caption among them.
reserved_only() {
  local colours c
  colours=$(python3 "$(dirname "${BASH_SOURCE[0]}")/png_colours.py" "$@" | grep -v '^i:')
  for c in $colours; do
    case $c in
      000000 | 800000 | 008000 | 808000 | 000080 | 800080 | 008080 | c0c0c0 | c0dcc0 | a6caf0 | \
        fffbf0 | a0a0a4 | 808080 | ff0000 | 00ff00 | ffff00 | 0000ff | ff00ff | 00ffff | ffffff) ;;
      *) echo "colour $c is not a reserved one" >&2; return 1 ;;
    esac
  done
  grep -qx c0c0c0 <<<"$colours" || { echo "no dialog face in the area" >&2; return 1; }
}

# dialog_absent PNG X Y W H: no dialog face or caption colour in the area.
dialog_absent() {
  ! python3 "$(dirname "${BASH_SOURCE[0]}")/png_colours.py" "$@" | grep -qx -e c0c0c0 -e 000080
}
