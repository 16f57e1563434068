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

# start_window_manager: Openbox, so that windows get a frame and take the
# focus on a click as on a desktop, and keys typed go where the user looks.
# Openbox now and then fails to open a display that has only just started:
# try again a few times, and go no further without it.
start_window_manager() {
  local wm
  for _ in 1 2 3; do
    openbox --sm-disable >>"$work/wm.log" 2>&1 &
    wm=$!
    for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break 2; sleep 0.1; done
    kill "$wm" 2>/dev/null || true
  done
  pids+=("$wm")
  wmctrl -m >/dev/null 2>&1 || fail "no window manager: $(cat "$work/wm.log")"
}

# engine_as_google BUILD_DIR: in a private network namespace (the caller's
# script runs inside `unshare --map-root-user --mount --net`), makes
# www.google.com the stand-in engine on 127.0.0.1:80, which writes each name
# it is asked for to $work/requests; xdg-open only writes down in
# $work/opened what it was asked to open. Nothing can leave the machine.
engine_as_google() {
  ip link set lo up
  printf '127.0.0.1 localhost www.google.com www.expireddomains.net\n' >"$work/hosts"
  mount --bind "$work/hosts" /etc/hosts
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"$BREVANTOR_OPENED"\n' >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export BREVANTOR_OPENED="$work/opened" PATH="$work/bin:$PATH"
  : >"$work/requests"
  "$1/tests/stand_in_engine" 80 "$work/requests" >"$work/engine.log" 2>&1 &
  pids+=($!)
  wait_for 10 grep -q listening "$work/engine.log" || fail "no engine: $(cat "$work/engine.log")"
}

# start_window PROGRAM [ENV_OPTION...]: starts the window as a desktop
# starts it, with SIGINT at its default (a script's background job has it
# ignored), a home and a runtime folder of its own ($work/home,
# $work/runtime), and waits until it shows and has the focus: $app is its
# process, $win its window. The options go to env(1), e.g.
# --ignore-signal=HUP. Each start keeps its counts in a store of its own, so
# that a name asked by an earlier start is asked again.
start_window() {
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  local data
  data="$(mktemp -d "$work/data.XXXXXX")"
  (cd "$work/home" && exec env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
    --default-signal=INT "${@:2}" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_DATA_HOME="$data" "$1") \
    >"$work/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  wait_for 20 xdotool search --name '^Google Brevantor$' >/dev/null \
    || fail "no window: $(cat "$work/app.log")"
  win="$(xdotool search --name '^Google Brevantor$' | head -1)"
  # Typed keys go to the window that has the focus: the window manager
  # hands it over once the window shows.
  has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; }
  wait_for 10 has_focus || fail "the window never got the focus"
}

# caption_is TEXT: the window's title reads TEXT.
caption_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
