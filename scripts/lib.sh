# Shared by the scripts in this folder: installs missing Debian packages and
# configures and builds one build folder.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages the program needs to build and run.
# QtKeychain loads libsecret only when it runs, so nothing links it: it is
# named here for the desktop's keyring to be reachable.
RUN_PACKAGES=(cmake ninja-build g++ pkg-config libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libsqlite3-dev libsqlitecpp-dev libpq-dev
              qt6-base-dev qtkeychain-qt6-dev libsecret-1-0 xdg-utils)
# What making the Debian package needs.
PACKAGE_PACKAGES=(dpkg-dev file gzip)
# And what the tests need on top (they make and check the package too; the
# team's store is tested against a PostgreSQL server each test starts).
TEST_PACKAGES=(libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev xvfb xdotool x11-utils
               desktop-file-utils clang libclang-rt-14-dev util-linux iproute2 openbox wmctrl xclip
               dbus-daemon dbus-bin gnome-keyring
               postgresql-15
               "${PACKAGE_PACKAGES[@]}" lintian appstream)

# install_packages PKG...: installs those that are missing, with sudo when not root.
install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build DIR [CMAKE_ARGS...]: configures (once) and builds DIR below the project.
build() {
  local dir="$ROOT/$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
