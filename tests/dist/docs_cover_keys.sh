#!/usr/bin/env bash
# Every run mode, switch and hot key the program knows has an entry of its
# own in the README (the first cell of a table row) and in the manual page (a
# .TP tag). The lists come from the code: the option constants of the
# command line, the hot-key switch of the saver window, and the options the
# host takes before the saver sees the command line.
set -u
src=$(cd "$(dirname "$0")/../.." && pwd)
fail=0
complain() { echo "FAIL: $*" >&2; fail=1; }

# The options of the saver's command line: the strings of the opt namespace.
switches=$(sed -n '/^namespace opt {/,/^}/p' "$src/src/app/app.h" | grep -o '"[^"]*"' | tr -d '"')
# The hot keys: the characters of the hot-key switch, and the virtual keys the
# key handler acts on other than Ctrl (which wakes the saver).
hot_keys=$(sed -n '/^void SaveWin::hot_key/,/^}/p' "$src/src/saver/savewin.cpp" | grep -o "case '.'" | cut -c7)
vk_keys=$(sed -n '/^[a-z].* SaveWin::on_key/,/^}/p' "$src/src/saver/savewin.cpp" |
  grep -o 'VK_F[0-9]*' | sed 's/^VK_//')
# The host's own options: every literal in it that looks like one.
host=$(grep -o '"--\?[a-z][a-z-]*"' "$src/src/platform/host/desktop/host_main.cpp" | tr -d '"' | sort -u)

[ -n "$switches" ] && [ -n "$hot_keys" ] && [ -n "$vk_keys" ] && [ -n "$host" ] ||
  { echo "FAIL: could not read the lists from the code" >&2; exit 1; }
[ "$(echo "$hot_keys" | wc -l)" -ge 10 ] || { echo "FAIL: the hot-key switch was not found" >&2; exit 1; }

# README: the backquoted items of each table row's first cell, each cut at
# its placeholder ("-r<seed>", "-window-id ID").
readme_items=$(grep '^| ' "$src/README.md" | cut -d'|' -f2 | grep -o '`[^`]*`' | tr -d '`' |
  sed 's/<.*//; s/ .*//')

# The manual page: the tag line after each .TP, with its italic placeholders
# dropped and the roff escapes undone, split at commas and blanks.
man_items=$(awk '
  function undo(t) {
    gsub(/\\fI[^\\]*\\f[RP]/, "", t)
    gsub(/\\f[BIRP]/, "", t)
    gsub(/\\-/, "-", t)
    gsub(/\\&/, "", t)
    return t
  }
  # Arguments of a font macro, quotes honoured; the italic ones dropped.
  function tag(line,   macro, fonts, n, i, arg, out, c, q) {
    if (line !~ /^\./) return undo(line)
    macro = substr(line, 2, index(line " ", " ") - 2)
    line = substr(line, length(macro) + 3)
    fonts = (macro == "B" || macro == "I") ? macro macro : macro
    n = 0; arg = ""; q = 0; out = ""
    for (i = 1; i <= length(line) + 1; i++) {
      c = substr(line, i, 1)
      if (c == "\"") { q = !q; continue }
      if ((c == " " && !q) || i > length(line)) {
        if (arg != "" || c == "") {
          if (substr(fonts, (n % 2) + 1, 1) != "I") out = out " " undo(arg)
          n++; arg = ""
        }
        continue
      }
      arg = arg c
    }
    return out
  }
  after_tp { print tag($0); after_tp = 0; next }
  /^\.TP/ { after_tp = 1 }
' "$src/dist/orvale.1.in" | tr ',' ' ' | tr -s ' ' '\n' | sed '/^$/d')

[ -n "${DEBUG:-}" ] && { echo "readme: "$readme_items; echo "man: "$man_items; }
has() { grep -qxF -- "$2" <<<"$1"; }
for item in $switches $host $vk_keys; do
  has "$readme_items" "$item" || complain "README has no entry for $item"
  has "$man_items" "$item" || complain "the manual page has no entry for $item"
done
# One character at a time: the hot keys hold "+" and "-".
while IFS= read -r key; do
  has "$readme_items" "$key" || complain "README has no entry for the hot key $key"
  has "$man_items" "$key" || complain "the manual page has no entry for the hot key $key"
done <<<"$hot_keys"
[ "$fail" = 0 ] || exit 1
echo "PASS: $(echo $switches $host $vk_keys | wc -w) options and $(echo "$hot_keys" | wc -l) hot keys in both"
