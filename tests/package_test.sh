#!/usr/bin/env bash
# Makes the Debian package with ./scripts/package and checks it as Debian and
# a desktop would: lintian finds no error, the software-centre data and the
# menu entry are valid and lie where they are looked for, the dependencies
# come from the binary, and the unpacked program opens its window.
#   package_test.sh
set -euo pipefail
root_dir="$(cd "$(dirname "$0")/.." && pwd)"
source "$root_dir/tests/display_lib.sh"

deb="$("$root_dir/scripts/package" | tail -1)"
[ -f "$deb" ] || fail "no package: $deb"
echo "package: $(basename "$deb")"

# Run as root, lintian first says that it would rather not be: no finding.
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
grep -v '^running with root privileges' "$work/lintian" || true

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libcurl4 libqt6widgets6 libqt6keychain1 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$work/root"
r="$work/root/usr"
[ -x "$r/bin/brevantor" ] || fail "no /usr/bin/brevantor"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
[ -f "$r/lib/$multiarch/brevantor/libbrevantor-keyring.so" ] ||
  fail "no keyring plugin in /usr/lib/$multiarch/brevantor"
# A private plugin needs no ldconfig: the package has no scripts that call it.
if dpkg-deb -I "$deb" | grep -qE '^ +(postinst|postrm) '; then
  fail "the package runs scripts: $(dpkg-deb -I "$deb" | grep -E 'postinst|postrm')"
fi
entry="$r/share/applications/brevantor.desktop"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$r/share/icons/hicolor/scalable/apps/brevantor.svg" ] || fail "no icon"
metainfo="$(ls "$r"/share/metainfo/*.metainfo.xml 2>/dev/null | head -1)"
[ -n "$metainfo" ] || fail "no metainfo"
grep -q '<launchable type="desktop-id">brevantor.desktop</launchable>' "$metainfo" \
  || fail "the metainfo names another desktop entry"
[ -f "$r/share/doc/brevantor/copyright" ] || fail "no copyright file"
[ -f "$r/share/doc/brevantor/changelog.gz" ] || fail "no changelog"
[ -f "$r/share/man/man1/brevantor.1.gz" ] || fail "no manual page"
grep -q '^License: Expat' "$r/share/doc/brevantor/copyright" || fail "copyright names no license"
appstreamcli validate --no-net "$metainfo" || fail "metainfo is not valid"
desktop-file-validate "$entry" || fail "desktop entry is not valid"
grep -qx "Exec=/usr/bin/brevantor" "$entry" || fail "entry starts: $(grep ^Exec= "$entry")"

# The unpacked program opens its window on a real (virtual) display: the
# offscreen platform could not show from outside that a window came up.
start_xvfb
mkdir -p "$work/cwd"
(cd "$work/cwd" && exec env -u QT_QPA_PLATFORM "$r/bin/brevantor") >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
window_up() {
  kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/app.log")"
  xdotool search --name '^Google Brevantor$' >/dev/null 2>&1
}
wait_for 10 window_up || fail "no window"
echo "1 passed, 0 failed"
