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
