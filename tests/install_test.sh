#!/usr/bin/env bash
# Installs the program into a scratch prefix and checks the files a desktop
# needs: the program, a valid desktop entry that starts it in a cache folder
# of its own, and the icon the entry names.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
source "$(dirname "$0")/display_lib.sh"
prefix="$work/prefix"
home="$work/home"
mkdir -p "$home"

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/brevantor.desktop"
[ -x "$prefix/bin/brevantor" ] || fail "no program in bin"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$prefix/share/icons/hicolor/scalable/apps/brevantor.svg" ] || fail "no icon"
desktop-file-validate "$entry" || fail "desktop entry is not valid"
grep -qx 'Icon=brevantor' "$entry" || fail "entry names another icon"
grep -q "exec '$prefix/bin/brevantor'\"\$" "$entry" \
  || fail "entry starts: $(grep ^Exec= "$entry")"

# The entry's command, unquoted and run as a launcher would, starts the
# program in its cache folder, made when missing; XDG_CACHE_HOME moves it.
cat >"$prefix/bin/brevantor" <<'FAKE'
#!/bin/sh
pwd > "$HOME/started-in"
FAKE
command="$(entry_command "$entry")"
(cd / && env -u XDG_CACHE_HOME HOME="$home" sh -c "$command")
[ "$(cat "$home/started-in")" = "$home/.cache/brevantor" ] \
  || fail "started in $(cat "$home/started-in")"
(cd / && HOME="$home" XDG_CACHE_HOME="$home/my cache" sh -c "$command")
[ "$(cat "$home/started-in")" = "$home/my cache/brevantor" ] \
  || fail "started in $(cat "$home/started-in")"
echo "1 passed, 0 failed"
