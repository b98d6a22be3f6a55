#!/usr/bin/env bash
# The trace of the effect changes: every effect's seed and parameter lines,
# one summary line and one palette line per change, on every display kind;
# the trace cleared at a change unless kept; the pause; and "-t".
set -euo pipefail
orvale=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "effects_trace: $*" >&2
  exit 1
}

# run NAME SCREEN SCRIPT ARGS...: a headless developer-mode run in its own
# directory; the trace ends up in $work/NAME/trace.txt.
run() {
  local name=$1 screen=$2 script=$3
  shift 3
  local dir=$work/$name
  mkdir -p "$dir"
  printf '%b' "$script" >"$dir/script.txt"
  local rc=0
  TEMP=$dir KR=1 ORVALE_VIDEO=headless ORVALE_SCREEN=$screen ORVALE_SCRIPT=$dir/script.txt \
    ORVALE_INI=$dir/control.ini XDG_RUNTIME_DIR=$dir "$orvale" "$@" >"$dir/out.txt" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc: $(cat "$dir/out.txt")"
  [ -f "$dir/trace.txt" ] || fail "$name: no trace file"
  tr -d '\r' <"$dir/trace.txt" >"$dir/trace.lf"
}

count() { grep -c -E "$1" "$2" || true; }

three_changes='at 2000\nkey f\nat 4000\nkey f\nat 6000\nkey f\nat 8000\nkey space\n'

# kind: screen, number of colours, bits per pixel
for kind in "640x480x8 236 8" "640x480x24 256 24" "640x480x4 16 4"; do
  read -r screen colours bits <<<"$kind"
  for seed in 7 123456 -99; do
    name=t$bits-$seed
    run "$name" "$screen" "$three_changes" /s "-r$seed" -l -d
    t=$work/$name/trace.lf
    raw=$work/$name/trace.txt

    # Every line ends with a carriage return and a line feed.
    [ "$(grep -c $'\r$' "$raw")" -eq "$(wc -l <"$raw")" ] || fail "$name: a line without CR LF"

    [ "$(count '^saver2 line 49 : rand\.seed\(\) = -?[0-9]+$' "$t")" -eq 4 ] || fail "$name: line 49 count"
    [ "$(count '^saver2 line 85 : swin->no_msg\(\) = [01]$' "$t")" -eq 4 ] || fail "$name: line 85 count"
    [ "$(count '^savewin2 line 94$' "$t")" -eq 4 ] || fail "$name: line 94 count"
    [ "$(count '^savewin2 line 166 : prior_rand = [0-9]+$' "$t")" -eq 4 ] || fail "$name: line 166 count"
    [ "$(count '^savewin2 line 173 : dur = 0$' "$t")" -eq 4 ] || fail "$name: line 173 count"
    [ "$(count '^savewin2 line 178 : svr = [12]$' "$t")" -eq 4 ] || fail "$name: line 178 count"
    [ "$(grep -m1 'line 178' "$t")" = "savewin2 line 178 : svr = 1" ] || fail "$name: first effect not 1"
    [ "$(count '^savewin2 line 194 : swin->no_msg\(\) << "\\r\\n" << \*current_saver = [01]$' "$t")" -eq 4 ] ||
      fail "$name: line 194 count"

    # The text form follows line 194 on the next line: for the second effect
    # its radii and scale first, then twelve fields of width four, then the
    # base tail with the effect's own seed.
    v='[-0-9.e+]'
    f4="(   $v|  $v{2}| $v{3}|$v{4,}) "$'\t'
    form="^(\[[^]]*\] $v+)?rotes${f4}reflections${f4}do_poly${f4}reflect${f4}in_out${f4}lag2${f4}min_x${f4}min_y${f4}"
    form+="max_x${f4}max_y${f4}vary_color${f4}vary_color_range${f4} s [12] gdi [0-9]+ mem [0-9]+  seed -?[0-9]+ -?[0-9]+\$"
    while IFS= read -r line; do
      [[ $line =~ $form ]] || fail "$name: text form: $line"
    done < <(grep -A1 'line 194' "$t" | grep -v 'line 194' | grep -v '^--')
    [ "$(count 'rotes.* s [12] gdi' "$t")" -eq 4 ] || fail "$name: text form count"
    diff <(sed -n 's/^saver2 line 49 : rand.seed() = //p' "$t") \
      <(sed -n 's/.* seed \(-\{0,1\}[0-9]*\) -\{0,1\}[0-9]*$/\1/p' "$t") >/dev/null ||
      fail "$name: text form seeds differ from line 49"

    # One summary line and one palette line per change, with the run count.
    summary="^[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}( [0-9]{2}:[0-9]{2}:[0-9]{2})?, 1\.0\.6\.2, 16b, "
    summary+="$((seed < 0 ? seed + 4294967296 : seed)), 640 x 480, $colours, $bits, [234]\$"
    [ "$(count "$summary" "$t")" -eq 3 ] || fail "$name: summary lines: $(grep 16b "$t" || true)"
    [ "$(grep -E '16b' "$t" | sed 's/.*, //' | tr '\n' ' ')" = "2 3 4 " ] || fail "$name: run counts"
    [ "$(count '^rgb -?[12] -?[12] -?[12]$' "$t")" -eq 3 ] || fail "$name: palette lines"
  done
done

# The same options and script give the same trace, dates aside.
run again 640x480x8 "$three_changes" /s -r7 -l -d
diff <(grep -v 16b "$work/t8-7/trace.lf") <(grep -v 16b "$work/again/trace.lf") >/dev/null ||
  fail "two runs with one seed gave different traces"

# Without "-d" each change clears the trace: what is left is the story of the
# last effect, beginning with the summary line of the change.
run cleared 640x480x8 'at 2000\nkey f\nat 4000\nkey f\nat 6000\nkey space\n' /s -r7 -l
t=$work/cleared/trace.lf
head -1 "$t" | grep -q -E ', 16b, 7, 640 x 480, 236, 8, 3$' || fail "cleared: first line $(head -1 "$t")"
[ "$(count 'line 49' "$t")" -eq 1 ] || fail "cleared: more than one effect in the trace"

# A pause lets the effect run to its end; the next one is built but not
# started, and the change does not clear the trace.
p=$work/paused
run paused 640x480x8 "at 1000\nkey p\nat 70000\nsnapshot $p/a.png\nat 75000\nsnapshot $p/b.png\nkey space\n" \
  /s -r7 -l
t=$p/trace.lf
[ "$(count 'line 49' "$t")" -eq 2 ] || fail "paused: the trace was cleared or no effect was built"
[ "$(count '^savewin2 line 178' "$t")" -eq 2 ] || fail "paused: effect choices"
cmp -s "$p/a.png" "$p/b.png" || fail "paused: the picture changed while paused"

# "-t" moves the generator once, at the first choice: no prior draw is traced
# for the first effect, every later one has its own.
prior=$(sed -n 's/^savewin2 line 166 : prior_rand = //p' "$work/t8-7/trace.lf" | sed -n 2p)
run prior 640x480x8 "$three_changes" /s -r7 -l -d "-t$prior"
t=$work/prior/trace.lf
[ "$(count 'line 166' "$t")" -eq 3 ] || fail "prior: line 166 count"
sed -n 1,4p "$t" | grep -q 'line 166' && fail "prior: line 166 before the first effect"

# The first effect is always the first kind; later about one in four is the
# second (the run is deterministic, so the bounds only guard the ratio).
many=''
for i in $(seq 1 40); do many+="at $((1000 + i * 200))\nkey f\n"; done
run many 320x200x8 "${many}at 10000\nkey space\n" /s -r11 -l -d
t=$work/many/trace.lf
[ "$(count '^savewin2 line 178' "$t")" -eq 41 ] || fail "many: not every f made a change"
[ "$(grep -m1 'line 178' "$t")" = "savewin2 line 178 : svr = 1" ] || fail "many: first effect not 1"
second=$(count '^savewin2 line 178 : svr = 2$' "$t")
[ "$second" -ge 3 ] && [ "$second" -le 20 ] || fail "many: $second of 40 later effects of the second kind"

echo "effects_trace: ok"
