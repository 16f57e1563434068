#!/usr/bin/env bash
# What answers the real mouse and keyboard while a run is under way, driven
# from outside under Xvfb with Openbox: the Stop button takes a plain click
# and a slow press and release, the list scrolls by the wheel and by its
# scroll bar, a line cut short still shows whole in its tooltip, Escape
# stops; clicks and double-clicks on lines and the keys that start things do
# nothing. The run is held at one name by the stand-in engine, which sends
# hold.example's answer slowly for 50 s: a run not stopped stays there.
#   busy_input_test.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
if [ -z "${BREVANTOR_BUSY_INSIDE:-}" ]; then
  exec env BREVANTOR_BUSY_INSIDE=1 unshare --map-root-user --mount --net "$0" "$@"
fi
source "$(dirname "$0")/display_lib.sh"

# A step that fails outright (xdotool on a window that is gone) says so.
trap 'fail "line $LINENO failed; the program is $(kill -0 "${app:-0}" 2>/dev/null && echo running || echo gone)"' ERR
engine_as_google "$build"
start_xvfb
start_window_manager
# Each run here asks every name again: none is taken from kept counts.
mkdir -p "$work/home/.config/brevantor"
printf '[store]\nenabled=false\n' >"$work/home/.config/brevantor/brevantor.conf"
start_window "$build/app/brevantor"

# 36 names, each too long for the list's width; the run is held at the 20th.
names=()
for i in $(seq -w 1 36); do
  names+=("line-$i-is-long-enough-to-run-past-the-right-edge-of-the-list.example")
done
names[19]=hold.example
printf '%s\n' "${names[@]}" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
pids+=($!)
clipboard_has_names() { xclip -o -selection clipboard 2>/dev/null | grep -q hold.example; }
wait_for 10 clipboard_has_names || fail "the names never reached the clipboard"

# In the window (twips to pixels, 15 to one): the start button and the Stop
# button that covers it at (80,10), the paste box and the result list below
# it, from y 24 to 171 with the list's scroll bar at x 297.
requests() { wc -l <"$work/requests"; }
asked_is() { [ "$(requests)" -eq "$1" ]; }
held() {
  asked_is 20 && [ "$(tail -1 "$work/requests")" = hold.example ] &&
    caption_is '20 of 36 - Esc to stop - Google Brevantor'
}
start_run() {
  : >"$work/requests"
  xdotool mousemove --window "$win" 150 80 click 1
  xdotool key ctrl+v
  xdotool mousemove --window "$win" 80 10 click 1
  wait_for 20 held || fail "the run was not held at hold.example: caption \
$(xdotool getwindowname "$win"), $(requests) names asked"
}
# Stopped: the caption is back at once and nothing more was asked.
stopped_by() {
  wait_for 5 caption_is 'Google Brevantor' || fail "$1 did not stop the run: caption \
$(xdotool getwindowname "$win")"
  asked_is 20 || fail "$1: $(requests) names asked, wanted 20"
  kill -0 "$app" || fail "$1: the program is gone"
}
clear_list() { xdotool mousemove --window "$win" 80 10 click 1; }

# A plain click on "Stop - 20 of 36".
start_run
xdotool mousemove --window "$win" 80 10 click 1
stopped_by "a click on Stop"
# The names after it were not looked up: "Copy all lines" from the list's
# menu shows them without a count.
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
menu_shown() { [ "$(windows)" -gt 1 ]; }
xdotool mousemove --window "$win" 150 90 click 3
wait_for 10 menu_shown || fail "the list's menu did not open"
xdotool key Down Down Return
listed_is() {
  local all
  all="$(xclip -o -selection clipboard 2>/dev/null)" || return 1
  [ "$(grep -c '^[0-9]' <<<"$all")" -eq 19 ] && [ "$(grep -c '^????  ' <<<"$all")" -eq 17 ] &&
    grep -qx '????  hold.example' <<<"$all"
}
wait_for 5 listed_is || fail "the list after Stop: $(xclip -o -selection clipboard 2>&1)"
# The copy took the clipboard: the names go back on it.
printf '%s\n' "${names[@]}" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
pids+=($!)
wait_for 10 clipboard_has_names || fail "the names never reached the clipboard again"

# A slow press and release.
clear_list
start_run
xdotool mousemove --window "$win" 80 10 mousedown 1
sleep 0.6
xdotool mouseup 1
stopped_by "a slow press and release on Stop"

# While held: the list scrolls and its lines stay readable; nothing starts.
clear_list
start_run
# The width of the tooltip that shows, or "none"; fails when the windows
# could not be looked at (they come and go while they are looked at).
tooltip_width() {
  local w ids type
  ids="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null)" || return 1
  for w in $ids; do
    type="$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null)" || return 1
    if grep -q TOOLTIP <<<"$type"; then
      xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p' | grep .
      return
    fi
  done
  echo none
}
# The lines the list shows while the run is held, with the pointer away and
# no tooltip over them; the scroll bar itself is left out, as it shows where
# the pointer is.
park() { xdotool mousemove 630 470; }
no_tooltip() { [ "$(tooltip_width)" = none ]; }
lines() {
  wait_for 5 no_tooltip && held || return 1
  env -u QT_QPA_PLATFORM "$build/tests/window_pixels" "$win" 2 26 280 128 2>>"$work/pixels.log"
}
lines_are() { [ "$(lines)" = "$1" ]; }
lines_are_not() { local now; now="$(lines)" && [ "$now" != "$1" ]; }
# The last line to arrive may still be on its way to the screen.
settled() { local before; before="$(lines)" && sleep 0.2 && lines_are "$before"; }
# What the test saw, for a failure's message.
seen() {
  echo "caption $(xdotool getwindowname "$win" 2>&1), $(requests) names asked," \
    "tooltip $(tooltip_width || echo unknown), pixels $(lines || echo unknown)"
}
park
# Each look at the pixels starts a program of its own: a busy machine makes
# each look slow, not the list restless.
wait_for 20 settled || fail "the list did not settle: $(seen)"
top="$(lines)"

xdotool mousemove --window "$win" 150 90 click 5 click 5 click 5
park
wait_for 5 lines_are_not "$top" || fail "the wheel did not scroll the list"
# Held down, the scroll bar's up arrow goes back to the top.
xdotool mousemove --window "$win" 297 31 mousedown 1
at_top() { [ "$(env -u QT_QPA_PLATFORM "$build/tests/window_pixels" "$win" 2 26 280 128 2>/dev/null)" = "$top" ]; }
wait_for 10 at_top || { xdotool mouseup 1; fail "the scroll bar's arrow did not scroll"; }
xdotool mouseup 1
park
wait_for 5 lines_are "$top" || fail "not at the top after the arrow"
# The slider dragged down, step by step as a hand moves it.
xdotool mousemove --window "$win" 297 50 mousedown 1
for y in 70 90 110 130 150; do xdotool mousemove --window "$win" 297 "$y"; sleep 0.05; done
xdotool mouseup 1
park
wait_for 5 lines_are_not "$top" || fail "dragging the scroll bar did not scroll the list"
# A click in the scroll bar above the slider goes up a page at a time.
page_up_to_top() {
  xdotool mousemove --window "$win" 297 45 click 1
  park
  sleep 0.2
  lines_are "$top"
}
wait_for 10 page_up_to_top || fail "clicks in the scroll bar did not scroll the list"

# A click and a double-click on a line, and the keys that start a view, a
# second run, a dialog or a save: none may get through.
xdotool mousemove --window "$win" 150 60 click 1
xdotool mousemove --window "$win" 150 60 click --repeat 2 --delay 80 1
for key in Return F5 ctrl+Return ctrl+s ctrl+comma ctrl+c Down space; do xdotool key "$key"; done
# A pointer resting on a line cut short shows the line whole, wider than the
# list; the events before it have been handled by the time it shows.
xdotool mousemove --window "$win" 140 70 sleep 0.1 mousemove --window "$win" 150 80
whole_line_tip() {
  local width
  width="$(tooltip_width)" && [ "$width" != none ] && [ "$width" -gt 306 ]
}
wait_for 10 whole_line_tip || fail "no tooltip with the whole line during the run: \
$(tooltip_width)"
park
held || fail "input during the run changed it: caption $(xdotool getwindowname "$win"), \
$(requests) names asked"
[ ! -e "$work/opened" ] || fail "a view was opened: $(cat "$work/opened")"
only_the_window() { [ "$(windows)" -eq 1 ]; }
wait_for 5 only_the_window || fail "$(windows) windows show: a dialog was opened"
# The tooltip that was just shown may still be going, and the line under
# it repainting: what a click or a key changed stays changed.
wait_for 5 lines_are "$top" || fail "a click or a key changed the list: $(seen)"

xdotool key Escape
stopped_by "Escape"

wmctrl -i -c "$win"
wait_for 10 sh -c "! kill -0 $app 2>/dev/null" || fail "the window did not close"
echo "1 passed, 0 failed"
