#!/usr/bin/env bash
# Drives the shipped program, unchanged, from outside under Xvfb. It runs in
# private user, mount and network namespaces where www.google.com is the
# stand-in engine on 127.0.0.1:80 and xdg-open only writes down what it was
# asked to open: nothing can leave the machine.
#   e2e_window.sh BUILD_DIR [SCREENSHOT.png]   (a screenshot needs ImageMagick)
set -euo pipefail

build="$(cd "$1" && pwd)"
shot="${2:-}"
[ -n "$shot" ] && shot="$(realpath -m "$shot")"

if [ -z "${BREVANTOR_E2E_INSIDE:-}" ]; then
  exec env BREVANTOR_E2E_INSIDE=1 unshare --map-root-user --mount --net "$0" "$@"
fi

source "$(dirname "$0")/display_lib.sh"

ip link set lo up
printf '127.0.0.1 localhost www.google.com www.expireddomains.net\n' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'OPEN'
#!/bin/sh
printf '%s\n' "$1" >>"$BREVANTOR_OPENED"
OPEN
chmod +x "$work/bin/xdg-open"
export BREVANTOR_OPENED="$work/opened"
export PATH="$work/bin:$PATH"

"$build/tests/stand_in_engine" 80 "$work/requests" >"$work/engine.log" 2>&1 &
pids+=($!)

start_xvfb
# A real window manager, so that the window has a title bar and borders.
start_window_manager

# Started as the menu starts it, by the desktop entry's command, in a folder
# with files of the user's that share the scratch files' names. The scratch
# files go into a folder of the window's own in the runtime folder.
home="$work/home"
runtime="$work/runtime"
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
echo "the user's own list" >"$home/domains.dat"
echo "the user's own page" >"$home/google.html"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
command="$(entry_command "$source_dir/app/brevantor.desktop.in" | sed "s#@BINDIR@#$build/app#")"
# start_window: starts the program, sets $app and $win (its window) and $cwd
# (its scratch folder). Its settings are kept in the test's home.
start_window() {
  (cd "$home" && exec env -u QT_QPA_PLATFORM HOME="$home" XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$home/.config" $command) >>"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  wait_for 20 xdotool search --name '^Google Brevantor$' >/dev/null || fail "no window"
  win="$(xdotool search --name '^Google Brevantor$' | head -1)"
  cwd="$(ls -d "$runtime"/brevantor-* 2>/dev/null | head -1)"
  [ -d "$cwd" ] || fail "no scratch folder in the runtime folder: $(ls -A "$runtime")"
}
# close_window: closes it as the window manager does, and waits for the end.
close_window() {
  wmctrl -i -c "$win"
  wait_for 10 sh -c "! kill -0 $app 2>/dev/null" || fail "window did not close"
}
start_window

# Twips to pixels, 15 to one: the paste box is at (0,360), the start button at
# (55,0), the first result line at the top of the list at (0,360).
# type_lines LINE...: types the lines into the paste box, one a line.
type_lines() {
  xdotool mousemove --window "$win" 150 80 click 1
  for line in "$@"; do
    [ -n "$line" ] && xdotool type --delay 20 "$line"
    xdotool key Return
  done
}
type_lines '1. 01/14/03 - example.com (PR 0)' '12. example.net, nothing.example' '' 'broken.example'
[ -n "${BREVANTOR_E2E_DEBUG:-}" ] && import -window root "$BREVANTOR_E2E_DEBUG"
# Ctrl+Enter in the paste box starts the run.
xdotool key ctrl+Return

lines_are() { [ -f "$work/requests" ] && [ "$(cat "$work/requests")" = "$1" ]; }
expected=$'example.com\nexample.net\nnothing.example\nbroken.example'
wait_for 30 lines_are "$expected" || fail "engine saw: $(cat "$work/requests" 2>/dev/null)"
wait_for 10 sh -c "[ \"\$(xdotool getwindowname $win)\" = 'Google Brevantor' ]" \
  || fail "caption stayed $(xdotool getwindowname "$win")"
wait_for 10 sh -c "[ -d '$cwd' ] && [ -z \"\$(ls -A '$cwd')\" ]" \
  || fail "left behind: $(ls -A "$cwd")"

[ -n "$shot" ] && import -frame -window "$win" "$shot"

# The fewest results come first: "nothing.example" reports none.
xdotool mousemove --window "$win" 60 30 click 1
xdotool mousemove --window "$win" 60 30 click --repeat 2 --delay 80 1
wait_for 10 test -s "$work/opened" || fail "no browser view"
grep -qx 'http://www.google.com/search?hl=en&ie=UTF-8&oe=UTF-8&q="nothing.example"&btnG=Google+Search' \
  "$work/opened" || fail "browser was asked for: $(cat "$work/opened")"
wait_for 10 lines_are "$expected"$'\nnothing.example' || fail "view did not search again"
wait_for 10 test -f "$cwd/google.html" || fail "the view left no page"

# The selected line goes to the clipboard with Ctrl+C.
xdotool key --window "$win" ctrl+c
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
wait_for 5 clipboard_is '0000  nothing.example' \
  || fail "clipboard holds: $(xclip -o -selection clipboard 2>&1)"

# Ctrl+F5, pressed on the keyboard, asks again for every line whatever it
# holds, kept counts or not; the page source asks no question first.
xdotool key ctrl+F5
asked_again() {
  [ "$(wc -l <"$work/requests")" = 9 ] \
    && [ "$(tail -4 "$work/requests" | sort)" = "$(sort <<<"$expected")" ]
}
wait_for 30 asked_again || fail "Ctrl+F5 asked: $(cat "$work/requests")"
wait_for 10 sh -c "[ \"\$(xdotool getwindowname $win)\" = 'Google Brevantor' ]" \
  || fail "caption stayed $(xdotool getwindowname "$win") after Ctrl+F5"

# The list's menu, opened with the right button on the first line (menu:
# Copy line, Copy all lines, Look up the names without a count, Ask again
# for the selected lines, Count history…, ...): the selected line is asked
# again, then its history shows.
menu_item() {
  xdotool mousemove --window "$win" 60 30 click 3
  sleep 0.5
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}
menu_item 4
wait_for 10 sh -c '[ "$(wc -l <"$0")" = 10 ] && [ "$(tail -1 "$0")" = nothing.example ]' \
  "$work/requests" || fail "the selected line was not asked again: $(cat "$work/requests")"
wait_for 10 sh -c "[ \"\$(xdotool getwindowname $win)\" = 'Google Brevantor' ]" \
  || fail "caption stayed $(xdotool getwindowname "$win") after asking the line again"
menu_item 5
wait_for 10 xdotool search --name '^Count history$' >/dev/null || fail "no history window"
xdotool key Escape
wait_for 5 sh -c "! xdotool search --name '^Count history\$' >/dev/null" \
  || fail "the history stayed"

# The "?" button toggles the outer height, title bar and borders included,
# between 2985 and 4000 twips.
outer_height() {
  local height extents
  height="$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^HEIGHT=//p')"
  extents="$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //')"
  IFS=', ' read -r _ _ top bottom <<<"$extents"
  echo $((height + top + bottom))
}
height_is() { [ "$(outer_height)" = "$1" ]; }
# It starts at the short height, once the window manager's frame is known,
# so that the first press shows the hints.
wait_for 5 height_is 199 || fail "starting outer height $(outer_height), wanted 199"
for want in 267 199 267; do
  xdotool mousemove --window "$win" 296 10 click 1
  wait_for 5 height_is "$want" || fail "outer height $(outer_height), wanted $want"
done

# message_box: the message box open over the window, once it shows.
message_box() {
  local box
  for _ in $(seq 50); do
    box="$(xdotool getactivewindow 2>/dev/null)" && [ "$box" != "$win" ] \
      && xprop -id "$box" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' \
      && { echo "$box"; return 0; }
    sleep 0.1
  done
  return 1
}
requests_now() { cat "$work/requests"; }

# The clear button, then the start button with nothing to look up: a message
# says so (its words are the window tests'), and nothing is asked.
xdotool mousemove --window "$win" 80 10 click 1
asked="$(requests_now)"
xdotool mousemove --window "$win" 80 10 click 1
box="$(message_box)" || fail "no message for an empty start"
[ -n "${BREVANTOR_E2E_SHOTS:-}" ] && import -window root "$BREVANTOR_E2E_SHOTS/empty-start.png"
xdotool key Return
wait_for 5 sh -c "[ \"\$(xdotool getactivewindow)\" = $win ]" || fail "the message stayed"
[ "$(requests_now)" = "$asked" ] || fail "an empty start asked: $(requests_now)"

# A page that asks for JavaScript stops the run; its message offers the
# Count source dialog beside OK, which opens it.
type_lines js1.example js2.example js3.example js4.example
xdotool mousemove --window "$win" 80 10 click 1
box="$(message_box)" || fail "no message at the wall"
[ -n "${BREVANTOR_E2E_SHOTS:-}" ] && import -window root "$BREVANTOR_E2E_SHOTS/wall.png"
# OK has the focus; the Count source… button is a Tab away.
xdotool key Tab space
wait_for 10 xdotool search --name '^Count source$' >/dev/null || fail "the dialog did not open"
xdotool key Escape
wait_for 5 sh -c "! xdotool search --name '^Count source\$' >/dev/null" || fail "the dialog stayed"
grep -qx js3.example "$work/requests" && ! grep -qx js4.example "$work/requests" \
  || fail "asked past the wall: $(requests_now)"

# The window comes back as it was left: its size and place are kept.
xdotool windowsize "$win" 520 330
xdotool windowmove "$win" 60 70
geometry() { xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y|WIDTH|HEIGHT)='; }
wait_for 5 sh -c "xdotool getwindowgeometry --shell $win | grep -qx WIDTH=520" \
  || fail "the window was not resized: $(geometry)"
sleep 0.5
left="$(geometry)"
close_window
grep -q '^\[window\]' "$home/.config/brevantor/brevantor.conf" \
  || fail "nothing kept: $(cat "$home/.config/brevantor/brevantor.conf" 2>&1)"
start_window
wait_for 5 sh -c '[ "$(xdotool getwindowgeometry --shell '"$win"' | grep -E "^(X|Y|WIDTH|HEIGHT)=")" = "$0" ]' \
  "$left" || fail "came back as $(geometry), left as $left"
# "?" still sets the short outer height first.
xdotool mousemove --window "$win" 296 10 click 1
wait_for 5 height_is 199 || fail "outer height $(outer_height) after ?, wanted 199"
close_window
[ "$(cat "$home/domains.dat")" = "the user's own list" ] || fail "domains.dat in the start folder changed"
[ "$(cat "$home/google.html")" = "the user's own page" ] || fail "google.html in the start folder changed"
! ls -d "$runtime"/brevantor-* >/dev/null 2>&1 || fail "the scratch folder stayed: $(ls -A "$runtime")"
echo "1 passed, 0 failed"
