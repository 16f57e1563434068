#!/usr/bin/env bash
# Installs the program into a scratch prefix and checks the files a desktop
# needs: the program, a valid desktop entry that starts it, and the icon the
# entry names.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
source "$(dirname "$0")/display_lib.sh"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/brevantor.desktop"
[ -x "$prefix/bin/brevantor" ] || fail "no program in bin"
[ -f "$entry" ] || fail "no desktop entry"
# The keyring plugin, loaded on first need from beside the program.
[ -n "$(find "$prefix" -path '*/brevantor/libbrevantor-keyring.so')" ] || fail "no keyring plugin"
[ -f "$prefix/share/icons/hicolor/scalable/apps/brevantor.svg" ] || fail "no icon"
desktop-file-validate "$entry" || fail "desktop entry is not valid"
grep -qx 'Icon=brevantor' "$entry" || fail "entry names another icon"
grep -qx "Exec=$prefix/bin/brevantor" "$entry" \
  || fail "entry starts: $(grep ^Exec= "$entry")"
echo "1 passed, 0 failed"
