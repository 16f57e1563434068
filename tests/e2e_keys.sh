#!/usr/bin/env bash
# Two keyed services, each with a key of its own, switched back and forth
# through the Count source dialog with real X input (XTEST key presses and
# clicks under Xvfb and a window manager), as a user works the shipped
# program: a key goes only to the host it was entered for. Each stand-in
# service logs every request it gets, key and all. There is no keyring (the
# session bus address leads nowhere): keys are kept for the session. It runs
# in private user, mount and network namespaces: nothing can leave the
# machine.
#   e2e_keys.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"

if [ -z "${BREVANTOR_E2E_INSIDE:-}" ]; then
  exec env BREVANTOR_E2E_INSIDE=1 unshare --map-root-user --mount --net "$0" "$@"
fi

source "$(dirname "$0")/display_lib.sh"

ip link set lo up

key_a=alpha-key-4711
key_b=beta-key-0815
for host in a b; do
  if [ "$host" = a ]; then address=127.0.0.1 key=$key_a; else address=127.0.0.2 key=$key_b; fi
  "$build/tests/stand_in_json" "$work/$host.port" "$work/$host.names" --host "$address" \
    --targets "$work/$host.targets" --key "$key" >"$work/$host.out" 2>&1 &
  pids+=($!)
  wait_for 10 test -s "$work/$host.port" || fail "stand-in $host did not start: $(cat "$work/$host.out")"
  touch "$work/$host.names" "$work/$host.targets"
done
address_a="http://127.0.0.1:$(cat "$work/a.port")/search?q={query}&api_key={key}"
address_b="http://127.0.0.2:$(cat "$work/b.port")/search?q={query}&api_key={key}"

home="$work/home"
runtime="$work/runtime"
mkdir -p "$home/.config/brevantor" "$runtime"
chmod 700 "$runtime"
cat >"$home/.config/brevantor/brevantor.conf" <<CONF
[source]
kind=json
address=$address_a
count=/search_information/total_results
CONF

start_xvfb
start_window_manager

(cd "$home" && exec env -u QT_QPA_PLATFORM -u BREVANTOR_API_KEY HOME="$home" \
  XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$runtime" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" "$build/app/brevantor") \
  >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
wait_for 20 xdotool search --name '^Google Brevantor$' >/dev/null || fail "no window"
win="$(xdotool search --name '^Google Brevantor$' | head -1)"

# Keys go through XTEST to the focused window, as a keyboard's do.
press() { xdotool key --clearmodifiers "$@"; sleep 0.2; }
typed() { xdotool type --clearmodifiers --delay 15 "$1"; sleep 0.2; }
focus() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; sleep 0.2; }

dialog=""
open_dialog() {
  focus "$win"
  press ctrl+comma
  wait_for 10 xdotool search --name '^Count source$' >/dev/null || fail "Ctrl+, opened no dialog"
  dialog="$(xdotool search --name '^Count source$' | head -1)"
  focus "$dialog"
}
dialog_open() { xdotool search --name '^Count source$' >/dev/null 2>&1; }
# Enter saves; without a keyring the dialog stays to say where the key is
# kept, and Escape closes it then.
save_dialog() {
  press Return
  sleep 0.5
  if dialog_open; then press Escape; fi
  wait_for 10 sh -c "! xdotool search --name '^Count source\$' >/dev/null 2>&1" || fail "the dialog stayed open"
}
set_address() {
  press alt+a
  press ctrl+a
  typed "$1"
  # Leaving the address shows the key kept for its host.
  press alt+k
}
lines() { wc -l <"$1"; }
# run NAME HOST: the name pasted and looked up; HOST's stand-in must see it.
run() {
  local before
  before="$(lines "$work/$2.names")"
  focus "$win"
  xdotool mousemove --window "$win" 150 80 click 1
  sleep 0.2
  typed "$1"
  xdotool mousemove --window "$win" 80 10 click 1
  wait_for 20 sh -c "[ \$(wc -l <'$work/$2.names') -gt $before ]" \
    || fail "$1 never reached stand-in $2 (a: $(cat "$work/a.targets"); b: $(cat "$work/b.targets"))"
  wait_for 10 sh -c "[ \"\$(xdotool getwindowname $win)\" = 'Google Brevantor' ]" \
    || fail "the run did not end: $(xdotool getwindowname "$win")"
  # Back to the paste box.
  xdotool mousemove --window "$win" 80 10 click 1
  sleep 0.3
}

# The first service's key, entered in the dialog, and a run that uses it.
open_dialog
press alt+k
typed "$key_a"
save_dialog
run one.example a

# The second service: its host has no key yet, so the field is empty and
# Try asks nothing; its own key is entered and saved.
open_dialog
set_address "$address_b"
press alt+t
sleep 0.5
[ "$(lines "$work/b.names")" = 0 ] || fail "Try sent a request to b without a key of its own"
typed "$key_b"
press alt+t
wait_for 10 grep -q 'example.com' "$work/b.names" || fail "Try did not ask b"
save_dialog
run two.example b

# Back to the first: its kept key comes back with its host, Try and the run
# use it, and Save with the key unchanged closes the dialog.
open_dialog
set_address "$address_a"
press alt+t
wait_for 10 grep -q 'example.com' "$work/a.names" || fail "Try did not ask a"
save_dialog
run three.example a

# And to the second once more, by the same steps.
open_dialog
set_address "$address_b"
save_dialog
run four.example b

# Each stand-in saw only its own key, on every request.
for host in a b; do
  if [ "$host" = a ]; then own=$key_a other=$key_b; else own=$key_b other=$key_a; fi
  [ -s "$work/$host.targets" ] || fail "stand-in $host was never asked"
  ! grep -q -- "$other" "$work/$host.targets" || fail "stand-in $host got the other key: $(cat "$work/$host.targets")"
  ! grep -v -- "api_key=$own" "$work/$host.targets" || fail "stand-in $host got a request without its key"
done
[ "$(cat "$work/a.names")" = $'one.example\nexample.com\nthree.example' ] \
  || fail "a was asked for: $(cat "$work/a.names")"
[ "$(cat "$work/b.names")" = $'example.com\ntwo.example\nfour.example' ] \
  || fail "b was asked for: $(cat "$work/b.names")"
# No key in any file of the user's.
! grep -rq -e "$key_a" -e "$key_b" "$home" || fail "a key was written to: $(grep -rl -e "$key_a" -e "$key_b" "$home")"

wmctrl -i -c "$win"
wait_for 10 sh -c "! kill -0 $app 2>/dev/null" || fail "window did not close"
echo "1 passed, 0 failed"
