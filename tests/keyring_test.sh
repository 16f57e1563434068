#!/usr/bin/env bash
# Runs one suite of the key store's tests in the surroundings it needs, with
# HOME and the XDG folders in a scratch folder so that the user's own keyring
# and files are never touched, and a bare environment so that the desktop the
# tests happen to run under picks no other keyring.
#   keyring_test.sh TEST_BINARY CASE
# CASE is one of
#   secret-service  a private D-Bus session with gnome-keyring-daemon in it,
#                   its login keyring made and unlocked with a test password
#   locked-keyring  the same; the test locks the keyring itself
#   no-bus          the session bus address names a socket that does not exist
#   no-bus-kwallet  the same on a desktop whose keyring QtKeychain finds over
#                   D-Bus itself (KWallet): the one way where it would fall
#                   back to a plain settings file if the store let it
#   silent-bus      the test listens on the bus address itself, never answering
# Exits 77 (skipped) when the keyring daemon is not installed.
set -euo pipefail

if [ "${1:-}" = --inside-session ]; then
  # Inside the private D-Bus session: start the keyring daemon, wait until it
  # owns the Secret Service's name, run the tests, end the daemon.
  shift
  binary="$1" filter="$2" log="$3"
  daemon=""
  trap '[ -z "$daemon" ] || { kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; } || true' EXIT
  # --unlock makes the login keyring, and the default collection with it, so
  # nothing ever prompts.
  printf test | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$BREVANTOR_KEYRING_SCRATCH/daemon.log" 2>&1 &
  daemon=$!
  owned=""
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true'; then
      owned=1
      break
    fi
    kill -0 "$daemon" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$owned" ]; then
    echo "FAIL: gnome-keyring-daemon did not take the Secret Service's name:" >&2
    cat "$BREVANTOR_KEYRING_SCRATCH/daemon.log" >&2
    exit 1
  fi
  "$binary" --gtest_filter="$filter" 2>&1 | tee "$log"
  exit "${PIPESTATUS[0]}"
fi

binary="$(realpath "$1")"
keyring_case="$2"
case "$keyring_case" in
  secret-service) filter='SecretService.*' ;;
  locked-keyring) filter='LockedKeyring.*' ;;
  # The store's own way with a keyring of the test's needs nothing around it.
  no-bus | no-bus-kwallet) filter='NoBus.*:AskedAfresh.*' ;;
  silent-bus) filter='SilentBus.*' ;;
  *) echo "unknown case: $keyring_case" >&2; exit 2 ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
environment=(
  PATH="$PATH" LANG=C.UTF-8
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
  XDG_RUNTIME_DIR="$work/run"
  BREVANTOR_KEYRING_CASE="${keyring_case%-kwallet}" BREVANTOR_KEYRING_SCRATCH="$work"
)
[ "$keyring_case" != no-bus-kwallet ] || environment+=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=4)
# A sanitizer build reads its options from the environment.
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -z "${!name:-}" ] || environment+=("$name=${!name}")
done
log="$work/gtest.log"

status=0
case "$keyring_case" in
  secret-service | locked-keyring)
    if ! command -v gnome-keyring-daemon >/dev/null || ! command -v dbus-run-session >/dev/null; then
      # The suite then reports itself skipped, with the reason.
      env -i "${environment[@]}" BREVANTOR_KEYRING_ABSENT="gnome-keyring-daemon or dbus-run-session is not installed" \
        "$binary" --gtest_filter="$filter" || true
      exit 77
    fi
    env -i "${environment[@]}" dbus-run-session -- "$0" --inside-session "$binary" "$filter" "$log" ||
      status=$?
    ;;
  no-bus | no-bus-kwallet)
    env -i "${environment[@]}" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" \
      "$binary" --gtest_filter="$filter" 2>&1 | tee "$log" || status=$?
    ;;
  silent-bus)
    env -i "${environment[@]}" "$binary" --gtest_filter="$filter" 2>&1 | tee "$log" || status=$?
    ;;
esac

[ "$status" -eq 0 ] || exit "$status"
# Every test of the suite must have run here: a skip means the surroundings
# were not what the test needs, which is a failure of this script.
if grep -q '^\[  SKIPPED \]' "$log" || ! grep -Eq '^\[  PASSED  \] [1-9]' "$log"; then
  echo "FAIL: the suite did not run in full" >&2
  exit 1
fi
