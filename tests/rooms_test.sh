#!/usr/bin/env bash
# The house as it links and loads.
#   rooms_test.sh TERMINAL_ONLY PROGRAM KEYRING_PLUGIN
# - the command line's library links no Qt Widgets and no Qt GUI;
# - the keyring plugin is what brings QtKeychain in (so the names looked for
#   below are the right ones);
# - a start of the window with no settings (the result page, no key) maps
#   no keyring library.
set -euo pipefail
terminal_only="$1" program="$2" plugin="$3"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

links="$(ldd "$terminal_only")"
if grep -E 'libQt6(Widgets|Gui)' <<<"$links"; then fail "the command line links Qt Widgets or Qt GUI"; fi
grep -q 'libQt6Core' <<<"$links" || fail "the command line does not link Qt Core: is ldd reading the right file?"
if grep -E 'keychain|libsecret' <<<"$links"; then fail "the command line links the keyring"; fi

[ -f "$plugin" ] || fail "no keyring plugin at $plugin"
# (Read whole first: grep -q ending early would fail ldd's pipe.)
plugin_links="$(ldd "$plugin")"
grep -q 'libqt6keychain' <<<"$plugin_links" || fail "the keyring plugin does not link QtKeychain"
program_links="$(ldd "$program")"
if grep -E 'keychain|libsecret' <<<"$program_links"; then fail "the program links the keyring"; fi

# GnuTLS, which libcurl brings along for LDAP and RTMP alone, skips setting
# itself up when the program exports its hook for that.
nm -D --defined-only "$program" | grep -q ' _gnutls_global_init_skip$' ||
  fail "the program does not export the hook that spares GnuTLS's setting up"

home="$(mktemp -d)"
cleanup() {
  if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen \
  "$program" >"$home/out" 2>&1 &
pid=$!
shown=0
for _ in $(seq 100); do
  if grep -q 'qoffscreen' "/proc/$pid/maps" 2>/dev/null; then shown=1; break; fi
  sleep 0.1
done
[ "$shown" -eq 1 ] || { cat "$home/out"; fail "the window did not start"; }
sleep 1  # what the start does after the platform is up
kill -0 "$pid" 2>/dev/null || fail "the window ended on its own"
if grep -E 'keychain|libsecret|brevantor-keyring' "/proc/$pid/maps"; then
  fail "a page-only start maps a keyring library"
fi
# libcurl is loaded by the first transfer, not by the start.
if grep -E 'libcurl' "/proc/$pid/maps"; then fail "a start that asks nothing maps libcurl"; fi
# A libcurl that cannot be loaded fails each download with the reason, and
# the program goes on (no network is reached: nothing can be sent).
mkdir -p "$home/bogus"
echo "not a library" >"$home/bogus/libcurl.so.4"
printf 'example.com\n' >"$home/list.txt"
status=0
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" LD_LIBRARY_PATH="$home/bogus" \
  timeout 30 "$program" --batch --csv "$home/list.txt" >"$home/csv" 2>"$home/err" || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "a run without libcurl ended with $status"
grep -q '^example.com,,could not start the HTTP client: libcurl (libcurl.so.4) could not be loaded' \
  "$home/csv" || fail "a run without libcurl says: $(cat "$home/csv" "$home/err")"

echo "mapped Qt libraries of a page-only start:"
grep -oE '[^/]*Qt6[A-Za-z]*\.so[.0-9]*' "/proc/$pid/maps" | sort -u | sed 's/^/  /'

exit "$failed"
