#!/usr/bin/env bash
# Builds Qt (qtbase) for 64-bit Windows with mingw-w64 from Debian's own source package, the same
# version as the Linux Qt, whose host tools (moc, rcc, uic, lrelease) the cross build uses.
# Only what Kestrune and its window tests need: Core, Gui, Widgets, Test, the Windows and offscreen
# platform plugins, the Windows style. The result is kept in a cache folder outside the checkout,
# keyed by the Qt version and this script's contents, and reused while it is there:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/kestrune/windows/qt6-base-VERSION-HASH
# Prints that folder as its last line of standard output; everything else goes to stderr.
#   scripts/windows-qt.sh [--print-prefix]   (--print-prefix: only print it, build nothing)
# KESTRUNE_WINDOWS_JOBS sets the build's parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
script=$PWD/scripts/windows-qt.sh

log() { echo "windows-qt: $*" >&2; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The Linux Qt gives the version; the cross build must match its host tools exactly.
debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$debian_version" ]; then
  log "qt6-base-dev is not installed (scripts/install-deps.sh installs it)"
  exit 1
fi
qt_version=${debian_version%%+*}
hash=$(sha256sum "$script" | cut -c1-12)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/kestrune/windows
prefix=$cache_root/qt6-base-$qt_version-$hash

if [ "${1:-}" = "--print-prefix" ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
# Two runs at once (CI and a developer) build it once: the second waits for the first.
exec 9>"$cache_root/qt6-base.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

packages=(dpkg-dev g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update >&2
  as_root apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

# A fresh machine may list binary packages only: add the source lines of the mirror it uses.
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $debian_version\$"; then
  log "adding deb-src lines for the configured mirror"
  sources=/etc/apt/sources.list.d/kestrune-deb-src.list
  {
    grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | grep -v "^deb .*$(basename "$sources")" | sed 's/^deb /deb-src /' || true
    # deb822 files: a copy with Types: deb-src.
  } | as_root tee "$sources" >/dev/null
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q '^Types:.*deb-src' "$f" && continue
    sed 's/^Types:.*/Types: deb-src/' "$f" \
      | as_root tee "/etc/apt/sources.list.d/kestrune-src-$(basename "$f")" >/dev/null
  done
  as_root apt-get update >&2
fi

work=$cache_root/qt6-base-$qt_version-$hash.work
rm -rf "$work" "$prefix"
mkdir -p "$work"
log "fetching the source of qt6-base $debian_version"
(cd "$work" && apt-get source --only-source "qt6-base=$debian_version" >&2)
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$src" ] || { log "no source folder in $work"; exit 1; }

host_cmake=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep '/cmake/Qt6/Qt6Config.cmake$' \
  | head -n 1)")")
# A toolchain of its own: the project's sets _FILE_OFFSET_BITS, under which mingw's headers
# rename stat, and Qt's sources then do not build.
cat >"$work/toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
log "configuring in $work/build (host tools from /usr, cmake files from $host_cmake)"
# wintab.h is not in Debian's mingw headers: no tablet events. OpenGL stays (dynamic, chosen at
# run time): in this version the Windows platform plugin does not build without it.
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_tabletevent=OFF -DINPUT_opengl=dynamic \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF >&2

log "building with ${KESTRUNE_WINDOWS_JOBS:-$(nproc)} jobs"
cmake --build "$work/build" -j "${KESTRUNE_WINDOWS_JOBS:-$(nproc)}" >&2
cmake --install "$work/build" >&2
touch "$prefix/.complete"
rm -rf "$work"
log "installed in $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
