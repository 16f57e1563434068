# Sourced by the test scripts that drive a program on a virtual display:
# a scratch folder $work, background processes in $pids that are ended on
# exit, fail, wait_for, start_xvfb and the unquoting of a desktop entry's
# command.

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "0 passed, 1 failed"; exit 1; }

# wait_for SECONDS COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local limit=$(($1 * 10)); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Starts Xvfb on a display it picks itself (it writes the number to fd 3)
# and exports DISPLAY once the server answers. Without -noreset the server
# resets when its last client leaves, and refuses the next one meanwhile.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 640x480x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -1 "$work/display")"
  wait_for 10 xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not answer"
}

# entry_command DESKTOP_FILE: the command of its Exec line (a plain path).
entry_command() {
  sed -n 's/^Exec=//p' "$1"
}
