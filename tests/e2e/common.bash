# What the X11 and the Wayland helpers of the end-to-end tests share.
# Sourced by them, not run.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the program ($app_pid) to end; sets app_rc.
wait_exit() {
  local limit=$1
  for _ in $(seq $((limit * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after ${limit}s"
  wait "$app_pid"
  app_rc=$?
  app_pid=""
}
