# shellcheck shell=bash
# The start of scripts/run.sh and scripts/settings-demo.sh, sourced by both: installs what a
# fresh Debian/Ubuntu machine lacks and builds the given targets in build/release.
# Leaves the working folder at the checkout and sets root (the checkout) and build.
cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
root=$PWD
build=$root/build/release

# build_release TARGET...
build_release() {
  scripts/install-deps.sh
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@"
}
