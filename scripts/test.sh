#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, then builds and runs every test:
#   1. AddressSanitizer + UndefinedBehaviorSanitizer build, all tests;
#   2. ThreadSanitizer build, the tests labelled "concurrency";
#   3. the fuzz targets, each for a bounded time (scripts/fuzz.sh);
#   4. the normal build; the style check (clang-format, clang-tidy, desktop file) over it;
#      all tests (their ctest summary closes the output).
# --quick runs step 4 without the style check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=0
[ "${1:-}" = "--quick" ] && quick=1

scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/kestrune-xdg.XXXXXX)
chmod 0700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

if [ $quick -eq 0 ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
  configure build/asan -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=address,undefined \
    -DKESTRUNE_BUILD_BENCHMARKS=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"

  echo "== ThreadSanitizer =="
  # The windows are in: the reader thread -> posted event -> terminal -> output field and
  # capture is checked too. tests/tsan.supp keeps Qt's own (uninstrumented) internals out.
  configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=thread \
    -DKESTRUNE_BUILD_GUI=ON -DKESTRUNE_BUILD_BENCHMARKS=OFF
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency

  echo "== Fuzzing =="
  scripts/fuzz.sh
fi

echo "== Release build =="
configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $quick -eq 0 ]; then
  echo "== Style =="
  scripts/check-style.sh build/release
fi
ctest --test-dir build/release --output-on-failure -j "$jobs"
