#!/usr/bin/env bash
# Who may include what: the saver sees only the platform's interface headers,
# SDL, X11 and Wayland stay in the SDL backend (and the font drawn with SDL2_ttf),
# emscripten in the web folders, and a folder's *_internal.h in that folder.
# With a directory argument, checks that tree instead of this checkout's.
set -u
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)}/src
[ -d "$src/platform" ] || { echo "FAIL: no sources at $src" >&2; exit 1; }
status=0
broken() {
  echo "FAIL: $1 includes $2: $3" >&2
  status=1
}

# Every include line of the tree as "file<TAB>header".
includes=$(cd "$src" && grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' --include='*.cpp' --include='*.h' . |
  sed -E 's|^\./||; s|:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]$|\t\1|')

interface="types.h user.h gdi.h dialog.h kernel.h entry.h"
while IFS=$'\t' read -r file header; do
  [ -n "$file" ] || continue
  dir=$(dirname "$file")
  case $file in
    platform/*) ;;
    *)
      if [[ $header == platform/* ]]; then
        [[ " $interface " == *" ${header#platform/} "* ]] ||
          broken "$file" "$header" "the saver may use only the platform's interface headers"
      fi
      ;;
  esac
  case $header in
    SDL*|SDL2/*|X11/*|wayland-*)
      case $file in
        platform/backends/sdl/*|platform/linux/font_ttf.cpp) ;;
        *) broken "$file" "$header" "SDL, X11 and Wayland belong to the SDL backend" ;;
      esac
      ;;
    emscripten*|emscripten/*)
      case $file in
        platform/backends/web/*|platform/host/web/*) ;;
        *) broken "$file" "$header" "emscripten belongs to the web folders" ;;
      esac
      ;;
    platform/*_internal.h)
      [ "$(dirname "$header")" = "$dir" ] ||
        broken "$file" "$header" "an internal header is for its own folder"
      ;;
  esac
done <<<"$includes"

# The top of the platform holds its interface and nothing else.
for f in "$src"/platform/*; do
  [ -d "$f" ] && continue
  name=$(basename "$f")
  [[ " $interface " == *" $name "* ]] || { echo "FAIL: platform/$name is not an interface header" >&2; status=1; }
done
[ "$status" = 0 ] && echo "include rules hold"
exit "$status"
