#!/usr/bin/env bash
# With testing off the program configures and builds on a machine without
# GoogleTest and Google Benchmark: both packages are made unfindable, and
# the build then holds the program and its icon but no test or benchmark.
set -u
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake -S "$source_dir" -B "$work/build" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$work/configure.log" 2>&1 || fail "configuring without the test libraries failed: $(tail -n 20 "$work/configure.log")"
cmake --build "$work/build" --target help >"$work/targets" || fail "cannot list the targets"
grep -qx '\.\.\. orvale' "$work/targets" || fail "no target for the program: $(cat "$work/targets")"
grep -qx '\.\.\. orvale_icon' "$work/targets" || fail "no target for the icon"
leaked=$(grep -E '_tests$|orvale_bench|first_picture' "$work/targets")
[ -z "$leaked" ] || fail "testing off still builds: $leaked"
[ -e "$work/build/CTestTestfile.cmake" ] && fail "testing off still writes a test list"
echo PASS
