#!/usr/bin/env bash
# Builds Kestrune for 64-bit Windows on Debian: installs what is missing, makes libusb and
# GoogleTest (scripts/windows-deps.sh), takes Qt from its cache or builds it (scripts/windows-qt.sh,
# the longest step on a cold cache, at the lowest priority), then cross-builds the three
# programs, their tests and Kestrune-Setup-<version>.exe in BUILD_DIR. Prints nothing on stdout
# but the installer's path, last.
#   scripts/windows-build.sh [BUILD_DIR] [JOBS]    (default build/windows, every core)
# KESTRUNE_CMAKE_ARGS adds cmake options (CI: warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/windows}
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=${2:-$(nproc)}
started=$SECONDS

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# The installer, its test under Wine (a desktop to draw on, keys, pictures), Qt's host tools and
# its own translations.
packages=(nsis xvfb xauth openbox xdotool imagemagick bc fonts-dejavu-core qt6-base-dev
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update >&2
  as_root apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-windows-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
# libusb and GoogleTest first: that script also installs mingw-w64 and Wine and adds the deb-src
# lines both need, and two apt runs at once would fight over apt's lock.
deps=$(scripts/windows-deps.sh)
if ! qt=$(KESTRUNE_WINDOWS_JOBS=$jobs nice -n 19 scripts/windows-qt.sh 2>"$work/qt.log" | tail -n 1); then
  cat "$work/qt.log" >&2
  echo "windows-build: building Qt for Windows failed" >&2
  exit 1
fi
echo "   (Qt for Windows in $qt: $((SECONDS - started)) s)" >&2

host_cmake=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep '/cmake/Qt6/Qt6Config.cmake$' |
  head -n 1)")")
# The tests are listed by running them under Wine while they build, and the installer's DLL list
# is checked against a Wine prefix's system32: a prefix made first, its server kept up meanwhile
# (one made by a test's first start can time its listing out).
mkdir -p "$build"
export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if wineserver -p 2>/dev/null; then
  trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
fi
wineboot -i >/dev/null 2>&1 || true
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true

# A tree configured against other cross-built libraries keeps their paths in its cache
# (pkg-config's results among them): it is configured afresh.
stamp=$build/kestrune-windows-prefix
if [ "$(cat "$stamp" 2>/dev/null)" != "$deps;$qt" ]; then
  rm -f "$build/CMakeCache.txt"
fi
cmake -S "$root" -B "$build" -G Ninja ${KESTRUNE_CMAKE_ARGS:-} \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DKESTRUNE_WINDOWS_PREFIX="$deps;$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
  -DKESTRUNE_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >&2
echo "$deps;$qt" >"$stamp"
cmake --build "$build" -j "$jobs" >&2
cmake --build "$build" -j "$jobs" --target windows_installer >&2
installer=$(find "$build" -maxdepth 1 -name 'Kestrune-Setup-*.exe' | head -n 1)
echo "   (Windows build: $((SECONDS - started)) s; $(du -h "$installer" | cut -f1) installer)" >&2
realpath "$installer"
