# Shared by the scripts: the Debian packages the project needs, installed when missing, and the
# builds through the presets of CMakePresets.json.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the program need.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5svg5
  libsqlitecpp-dev libsqlite3-dev nlohmann-json3-dev
  libzip-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev
)
# What only the tests add: X11 under Xvfb and its tools and key names, the store's command-line
# client, the certificate maker, clang for the sanitizer and fuzz builds, MinGW and Wine for the
# Windows code, the formatter, for the package test dpkg-shlibdeps (which needs file) and the
# desktop-entry checker, Python for the end-to-end test that writes and reads a large history, and
# the session bus each test under Xvfb gets for itself, GTK 3 for Python as a real GTK source of
# copies and receiver of pastes, and a window manager for the tests where focus matters.
TEST_PACKAGES=(
  python3 python3-gi gir1.2-gtk-3.0 sqlite3 zipcmp zipmerge ziptool
  xvfb xauth xclip xdotool x11-utils openbox x11proto-dev xxd imagemagick openssl dbus-daemon file
  clang clang-format libclang-rt-14-dev
  g++-mingw-w64-x86-64 wine64
  dpkg-dev desktop-file-utils
)
# What the Windows build and its tests add (scripts/windows-toolchain): MinGW-w64 with POSIX threads
# and its tools, its zlib, Wine with the X11 libraries its clipboard and windows use, NSIS for the
# installer, zstd for the toolchain's archive, unzip to look into the ZIP package, iproute2 for the
# loopback of the hub test's own network; and, to build that toolchain from Debian's sources,
# dpkg-dev's apt-get source and the tools of those builds.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine64 libxfixes3 libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1
  nsis zstd unzip iproute2 dpkg-dev perl python3 patch make
)

# install_missing_packages PACKAGE...
install_missing_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# build PRESET [cmake cache options...]
build() {
  local preset="$1"; shift
  (cd "$ROOT" && cmake --preset "$preset" "$@" && cmake --build --preset "$preset")
}
