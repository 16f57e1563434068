#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP close the window as the user's close does: with
# the window idle, with the Count source dialog open, and in the middle of a
# run, which stops first. The program then ends with 128 plus the signal's
# number and leaves no scratch folder behind. A signal it was started with
# ignored (nohup) stays ignored. Under Xvfb with Openbox, the stand-in engine
# holding the run at hold.example.
#   signals_test.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
if [ -z "${BREVANTOR_SIGNALS_INSIDE:-}" ]; then
  exec env BREVANTOR_SIGNALS_INSIDE=1 unshare --map-root-user --mount --net "$0" "$@"
fi
source "$(dirname "$0")/display_lib.sh"
# A step that fails outright says so.
trap 'fail "line $LINENO failed"' ERR

engine_as_google "$build"
start_xvfb
start_window_manager

program="$build/app/brevantor"
# In a sanitizer build a leak report would change the exit status looked at
# here: the leaks of libraries the window uses (see the file) are set aside.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
scratch_folders() { ls -d "$work/runtime"/brevantor-* 2>/dev/null; }
ended() { ! kill -0 "$app" 2>/dev/null; }

# A run of three names, held at the second. (Twips to pixels, 15 to one: the
# paste box at (0,360), the start button at (55,0).)
start_run() {
  : >"$work/requests"
  xdotool mousemove --window "$win" 150 80 click 1
  for name in first.example hold.example last.example; do
    xdotool type --delay 10 "$name"
    xdotool key Return
  done
  xdotool mousemove --window "$win" 80 10 click 1
  wait_for 20 caption_is '2 of 3 - Esc to stop - Google Brevantor' ||
    fail "the run was not held: $(xdotool getwindowname "$win"); asked: $(cat "$work/requests")"
}
open_dialog() {
  xdotool key ctrl+comma
  wait_for 10 xdotool search --onlyvisible --name '^Count source$' >/dev/null ||
    fail "no Count source dialog"
}

# ends_on SIGNAL WHILE: the window, doing WHILE (idle, dialog, run), gets
# SIGNAL and ends as it should.
ends_on() {
  local signal="$1" while="$2" status=0 want
  start_window "$program"
  [ -n "$(scratch_folders)" ] || fail "no scratch folder in the runtime folder"
  case "$while" in
    dialog) open_dialog ;;
    run) start_run ;;
  esac
  kill -s "$signal" "$app"
  wait_for 15 ended || fail "SIG$signal ($while) left the program running: \
$(xdotool getwindowname "$win" 2>&1)"
  wait "$app" || status=$?
  want=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$want" ] ||
    fail "SIG$signal ($while): exit status $status, wanted $want: $(tail -3 "$work/app.log")"
  [ -z "$(scratch_folders)" ] || fail "SIG$signal ($while) left $(scratch_folders)"
  if [ "$while" = run ]; then
    [ "$(cat "$work/requests")" = $'first.example\nhold.example' ] ||
      fail "SIG$signal did not stop the run first: the engine was asked $(cat "$work/requests")"
  fi
}

for signal in TERM INT HUP; do
  for while in idle dialog run; do ends_on "$signal" "$while"; done
done

# Started with SIGHUP ignored, as nohup starts it: the hangup changes
# nothing, and a SIGTERM after it still closes the window.
start_window "$program" --ignore-signal=HUP
kill -s HUP "$app"
# The window still answers afterwards: the dialog opens.
open_dialog
kill -0 "$app" || fail "SIGHUP ended a program that was started with it ignored"
kill -s TERM "$app"
wait_for 15 ended || fail "SIGTERM after an ignored SIGHUP left the program running"
[ -z "$(scratch_folders)" ] || fail "SIGTERM after an ignored SIGHUP left $(scratch_folders)"

echo "1 passed, 0 failed"
