# Set-up shared by the behaviour tests, sourced after `orvale=$1`: a work
# directory removed at exit, and `headless_home SCREEN`, which gives the
# program a headless screen and a home of its own in it (settings, trace
# directory, lock directory), with nothing of the desktop it runs on.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
