#!/usr/bin/env bash
# The shipped window with a queued count source, driven from outside under
# Xvfb with real keys: a run that posts its names is killed with SIGKILL
# while it waits for them, and the window started again collects every task
# the service took, posting none twice. It runs in private user, mount and
# network namespaces where the count service is a stand-in on loopback.
#   e2e_queue.sh BUILD_DIR [POST_LOG_COPY]
set -euo pipefail
[ -n "${BREVANTOR_E2E_TRACE:-}" ] && set -x

build="$(cd "$1" && pwd)"
keep_log="${2:-}"
[ -n "$keep_log" ] && keep_log="$(realpath -m "$keep_log")"

if [ -z "${BREVANTOR_E2E_INSIDE:-}" ]; then
  exec env BREVANTOR_E2E_INSIDE=1 unshare --map-root-user --mount --net "$0" "$@"
fi

source "$(dirname "$0")/display_lib.sh"

ip link set lo up

# Each task is ready 4 s after it is posted: long enough to kill the window
# while it waits, short enough for the next window to find them ready.
"$build/tests/stand_in_task" "$work/port" "$work/posted" me@example.org queue-s3cret 4000 \
  >"$work/service.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/port" || fail "the stand-in did not start"
touch "$work/posted"
service="http://127.0.0.1:$(cat "$work/port")/v3/serp/google/organic"

home="$work/home"
runtime="$work/runtime"
mkdir -p "$home/.config/brevantor" "$runtime"
chmod 700 "$runtime"
sed "s#@SERVICE@#$service#g" "$(dirname "$0")/queued_source.conf" \
  >"$home/.config/brevantor/brevantor.conf"

start_xvfb
start_window_manager

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
command="$(entry_command "$source_dir/app/brevantor.desktop.in" | sed "s#@BINDIR@#$build/app#")"
start_window() {
  (cd "$home" && exec env -u QT_QPA_PLATFORM HOME="$home" XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent BREVANTOR_API_KEY=queue-s3cret \
    $command) >>"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  wait_for 20 xdotool search --name 'Google Brevantor$' >/dev/null || fail "no window"
  win="$(xdotool search --name 'Google Brevantor$' | head -1)"
}
caption() { xdotool getwindowname "$win" 2>/dev/null; }

start_window
xdotool mousemove --window "$win" 150 80 click 1
for name in alpha.example beta.example gamma.example; do
  xdotool type --delay 20 "$name"
  xdotool key Return
done
xdotool key ctrl+Return

all_posted() { [ "$(grep -c . "$work/posted")" = 3 ]; }
wait_for 20 all_posted || fail "posted: $(cat "$work/posted")"
waiting_shown() { caption | grep -q 'posted 3, ready 0'; }
wait_for 10 waiting_shown || fail "the caption says: $(caption)"
kill -KILL "$app"
wait "$app" 2>/dev/null || true
echo "killed while its caption said: posted 3, ready 0"

start_window
collected_shown() { caption | grep -q 'collecting 3 answers waiting at 127.0.0.1'; }
wait_for 10 collected_shown || fail "the next window's caption says: $(caption)"
done_collecting() { [ "$(caption)" = "Google Brevantor" ]; }
wait_for 20 done_collecting || fail "the caption stayed: $(caption)"
[ "$(grep -c . "$work/posted")" = 3 ] || fail "posted again: $(cat "$work/posted")"
[ "$(cut -d' ' -f1 "$work/posted" | sort -u | wc -l)" = 3 ] || fail "a name posted twice"
wmctrl -i -c "$win"
wait_for 10 sh -c "! kill -0 $app 2>/dev/null" || fail "the window did not close"

# Nothing waits any more, and the three counts are kept: the command line
# finds them without a question.
left="$(cd "$home" && env -u DISPLAY HOME="$home" XDG_RUNTIME_DIR="$runtime" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  BREVANTOR_API_KEY=queue-s3cret "$build/app/brevantor" --collect 2>&1)" || true
[ "$left" = "brevantor: no answers are waiting at 127.0.0.1." ] || fail "--collect said: $left"
kept="$(cd "$home" && env -u DISPLAY HOME="$home" XDG_RUNTIME_DIR="$runtime" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  BREVANTOR_API_KEY=queue-s3cret "$build/app/brevantor" --batch --csv <<<$'alpha.example\nbeta.example\ngamma.example' 2>&1)"
[ "$(grep -cE "^(alpha|beta|gamma)\.example,[0-9]+,,20" <<<"$kept")" = 3 ] || fail "kept: $kept"
[ "$(grep -c . "$work/posted")" = 3 ] || fail "the kept counts were asked again"

[ -n "$keep_log" ] && cp "$work/posted" "$keep_log"
echo "stand-in's log of posted tasks (keyword tag id):"
cat "$work/posted"
echo "1 passed, 0 failed"
