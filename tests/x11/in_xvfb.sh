#!/usr/bin/env bash
# Runs a test program of the SDL backend inside a private Xvfb of the given
# size: in_xvfb.sh WIDTHxHEIGHT PROGRAM ARGS...
set -u
orvale=""
source "$(dirname "$0")/../e2e/x11.bash"
screen_w=${1%x*}
screen_h=${1#*x}
shift
start_x
"$@"
