#!/usr/bin/env bash
# Pasting from a clipboard that nothing owns, as after the program the text
# was copied from has closed with no clipboard manager to keep it: Ctrl+V,
# Shift+Insert and the middle button, by real X input under Xvfb with
# Openbox, in the paste box and in the Count source dialog's fields. The
# program keeps running and the paste box keeps its text.
#   paste_test.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
source "$(dirname "$0")/display_lib.sh"

# A step that fails outright (xdotool on a window that is gone) says so.
trap 'fail "line $LINENO failed; the program is $(kill -0 "${app:-0}" 2>/dev/null && echo running || echo gone)"' ERR
start_xvfb
start_window_manager
start_window "$build/app/brevantor"

# A program takes each selection and closes: nothing owns it then.
owner_leaves() {
  local selection="$1" keeper
  printf 'from a program that is gone' | xclip -selection "$selection" -quiet >/dev/null 2>&1 &
  keeper=$!
  wait_for 10 sh -c "[ \"\$(xclip -o -selection $selection 2>/dev/null)\" = \
'from a program that is gone' ]" || fail "xclip never took the $selection selection"
  kill "$keeper"
  wait "$keeper" 2>/dev/null || true
  wait_for 10 sh -c "! xclip -o -selection $selection >/dev/null 2>&1" ||
    fail "the $selection selection still has an owner"
}
nobody_owns_them() { owner_leaves clipboard; owner_leaves primary; }
alive() { kill -0 "$app" 2>/dev/null || fail "the program died on $1: $(tail -3 "$work/app.log")"; }
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }

# The paste box (twips to pixels, 15 to one: at (0,360)), with text in it.
xdotool mousemove --window "$win" 150 80 click 1
xdotool type --delay 20 'kept.example'
# Each way in, one at a time, on selections nobody owns. The text stays as it
# was: what the paste box holds, selected and copied, which also shows that
# the paste has been handled.
for way in "key ctrl+v" "key shift+Insert" "mousemove --window $win 150 60 click 2"; do
  nobody_owns_them
  xdotool $way  # split into xdotool's words
  xdotool mousemove --window "$win" 150 80 click 1
  xdotool key ctrl+a ctrl+c
  wait_for 10 clipboard_is 'kept.example' || {
    alive "$way in the paste box"
    fail "after $way the paste box holds: $(xclip -o -selection clipboard 2>&1)"
  }
done

# The Count source dialog: every field, by key and by the middle button.
nobody_owns_them
xdotool key ctrl+comma
wait_for 10 xdotool search --onlyvisible --name '^Count source$' >/dev/null ||
  fail "no Count source dialog"
dialog="$(xdotool search --onlyvisible --name '^Count source$' | head -1)"
dialog_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]; }
wait_for 10 dialog_focused || fail "the dialog never got the focus"
for _ in 1 2 3 4 5 6; do xdotool key Tab ctrl+v shift+Insert; done
eval "$(xdotool getwindowgeometry --shell "$dialog")"
for y in $(seq 10 12 $((HEIGHT - 10))); do
  xdotool mousemove --window "$dialog" $((WIDTH / 2)) "$y" click 2
done
xdotool key Escape
gone() { ! xdotool search --onlyvisible --name '^Count source$' >/dev/null 2>&1; }
wait_for 10 gone || { alive "a paste in the dialog"; fail "the dialog did not close on Escape"; }
alive "a paste in the dialog"

wmctrl -i -c "$win"
wait_for 10 sh -c "! kill -0 $app 2>/dev/null" || fail "the window did not close"
echo "1 passed, 0 failed"
