#!/usr/bin/env bash
# A newcomer's checkout: the project cloned into a home of mode 0700, as
# /root is on every Debian machine, with the program built into its build
# directory; the daemon test run from that clone passes. (The program is
# the one just built, copied in, rather than built a second time.)
set -u
built=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v git >/dev/null || fail "git is not installed (package git)"
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || fail "$source_dir is not a git checkout to clone"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chmod 700 "$home"
clone=$home/orvale
git clone --quiet --no-hardlinks "$source_dir" "$clone" || fail "git clone into $clone failed"
mkdir -p "$clone/build"
install -m 755 "$built" "$clone/build/orvale"
[ "$(stat -c %a "$home")" = 700 ] || fail "the home is not private"

echo "running the daemon test from $clone (home mode $(stat -c %a "$home"))"
XSS_RUNS=${XSS_RUNS:-2} XSS_KALEIDESCOPE_RUNS=${XSS_KALEIDESCOPE_RUNS:-1} \
  bash "$clone/tests/e2e/xscreensaver_daemon.sh" "$clone/build/orvale" || fail "the daemon test failed from $clone"
echo PASS
