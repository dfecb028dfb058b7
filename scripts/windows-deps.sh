#!/usr/bin/env bash
# Makes what the Windows cross build needs and prints the folder that holds the cross-built
# libraries (pass it as KESTRUNE_WINDOWS_PREFIX):
#   - mingw-w64 and Wine from Debian (installed when missing, with the deb-src line apt needs
#     for the libusb sources);
#   - libusb-1.0 and PCRE2 from Debian's source packages and GoogleTest from /usr/src/googletest,
#     cross-built, and dtl's headers (libdtl-dev), copied, into a cache folder outside the
#     checkout, keyed by their versions and by this script, so a change to any rebuilds them
#     and a second run takes no time.
# Messages go to stderr; stdout holds only the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
triple=x86_64-w64-mingw32

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev googletest libdtl-dev autoconf
          automake libtool make cmake ninja-build)
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
# apt-get source needs a deb-src entry; add one beside each deb entry that has none.
if ! grep -rqs '^\(Types:.*deb-src\|deb-src \)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "windows-deps: adding deb-src entries for apt-get source" >&2
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    as_root sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  fi
  if [ -f /etc/apt/sources.list ]; then
    as_root sed -i -n 'p; s/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list
  fi
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update >&2
  [ ${#missing[@]} -eq 0 ] || as_root apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

libusb_version=$(apt-cache showsrc libusb-1.0 | sed -n 's/^Version: //p' | sort -V | tail -n1)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
pcre2_version=$(apt-cache showsrc pcre2 | sed -n 's/^Version: //p' | sort -V | tail -n1)
dtl_version=$(dpkg-query -W -f='${Version}' libdtl-dev)
script_hash=$({ cat "$root/scripts/windows-deps.sh" "$root/cmake/mingw-w64-x86_64.cmake"
                echo "pcre2 $pcre2_version dtl $dtl_version"; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kestrune/windows
prefix=$cache/libusb-${libusb_version#*:}-gtest-${gtest_version//[:~]/_}-$script_hash
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "windows-deps: cross-building libusb $libusb_version, PCRE2 $pcre2_version and GoogleTest $gtest_version into $prefix" >&2
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-windows-deps.XXXXXX")
# The builds' own output goes to a log, shown only when one fails.
log=$work/build.log
exec 3>&1 4>&2 >"$log" 2>&1
trap 'status=$?
      [ $status -eq 0 ] || { cat "$log" >&4; echo "windows-deps: the cross build failed" >&4; }
      rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"

(
  cd "$work"
  apt-get source --download-only "libusb-1.0=$libusb_version"
  dpkg-source -x libusb-1.0_*.dsc libusb
  cd libusb
  [ -x configure ] || autoreconf -fi
  # Static: kestrune-term.exe then needs no libusb DLL beside it.
  ./configure --host=$triple --prefix="$prefix" --enable-static --disable-shared \
    --disable-examples-build --disable-tests-build
  make -j "$(nproc)"
  make install
)
(
  cd "$work"
  apt-get source --download-only "pcre2=$pcre2_version"
  dpkg-source -x pcre2_*.dsc pcre2
  cd pcre2
  ./configure --host=$triple --prefix="$prefix" --enable-static --disable-shared \
    --disable-pcre2grep-libz --disable-pcre2grep-libbz2
  # The library alone: its test programs do not link as static Windows programs.
  make -j "$(nproc)" libpcre2-8.la
  make install-libLTLIBRARIES install-includeHEADERS install-nodist_includeHEADERS \
    install-pkgconfigDATA
)
# Header only: the Linux package's headers serve the cross build as they are.
cp -r /usr/include/dtl "$prefix/include/"
cmake -S /usr/src/googletest -B "$work/gtest" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
cmake --build "$work/gtest" -j "$(nproc)"
cmake --install "$work/gtest"

exec 1>&3 2>&4
# This script's folders of other versions serve no build of this checkout any more; the cache
# holds other scripts' folders too (Qt), which stay.
find "$cache" -mindepth 1 -maxdepth 1 -type d -name 'libusb-*-gtest-*' ! -path "$prefix" \
  -exec rm -rf {} +
touch "$prefix/.complete"
echo "$prefix"
