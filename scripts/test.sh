#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, then builds and runs every test:
#   1. clang build with AddressSanitizer + UndefinedBehaviorSanitizer, all tests;
#   2. clang ThreadSanitizer build of the test programs with tests labelled "concurrency", and
#      those tests;
#   3. the fuzz targets, each for a bounded time (scripts/fuzz.sh);
#   4. the normal build; the builds without the desktop program and without libusb, all their
#      tests; the style check (clang-format, clang-tidy, desktop file, translations) over the
#      normal build, which runs alongside the stages above at the lowest priority; the normal
#      build's tests (their ctest summary closes the output);
#   5. the Windows stage (scripts/windows-test.sh): the programs, their tests and the installer
#      cross-built with mingw-w64 (Qt from its cache, or built), the tests and the installer run
#      under Wine, alongside the stages above at low priority.
# Every build here treats warnings as errors (users' builds do not). --quick builds only the
# normal build and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=0
[ "${1:-}" = "--quick" ] && quick=1

# Each stage says how long it took, so that the run's time can be kept in bounds.
stage_started=$SECONDS
stage() { # name
  echo "   (took $((SECONDS - stage_started)) s)"
  stage_started=$SECONDS
  echo "== $1 =="
}

echo "== Packages =="
scripts/install-deps.sh

jobs=$(nproc)
# Most tests wait (on child programs, emulated units, sshd, a unit's pace) rather than compute:
# twice as many at once as there are cores keeps the cores busy. Not under ThreadSanitizer,
# whose runs do compute.
test_jobs=$((2 * jobs))
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d /tmp/kestrune-xdg.XXXXXX)
export XDG_RUNTIME_DIR
chmod 0700 "$XDG_RUNTIME_DIR"
# Some tests run a program as another user; its sanitizer must still read the suppressions,
# which a private clone (mktemp -d, /root) would keep from it.
suppressions=$(mktemp -d /tmp/kestrune-suppressions.XXXXXX)
chmod 0755 "$suppressions"
cp tests/lsan.supp tests/tsan.supp "$suppressions"/
chmod 0644 "$suppressions"/*
style_pid=
windows_pid=
trap 'rm -rf "$XDG_RUNTIME_DIR" "$suppressions"
      [ -z "$style_pid" ] || kill -- -"$style_pid" 2>/dev/null || true
      [ -z "$windows_pid" ] || kill -- -"$windows_pid" 2>/dev/null || true' EXIT

# A compiler cache shares the objects of builds that compile them alike (the normal build and
# those without the desktop program or libusb); cmake takes the launchers from the environment.
# Paths inside the checkout count as relative and the build folder is not part of the key, or
# no object of build/release would serve build/no-gui.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
export KESTRUNE_CMAKE_ARGS=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# Line tables are all the tests' reports need; the code is the same as with full debug info.
release_debug_info=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja $KESTRUNE_CMAKE_ARGS "$@" >/dev/null
}
build() { # dir, target (default: all)
  cmake --build "$1" -j "$jobs" ${2:+--target "$2"}
}

# The sanitizers' reports need file and line, not variables: line tables alone build and link
# the two sanitizer trees faster. Their objects serve no other build, so they precompile the
# headers that most sources parse.
sanitizer_build=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
                 -DKESTRUNE_PRECOMPILE_HEADERS=ON -DKESTRUNE_BUILD_BENCHMARKS=OFF)

configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo "${release_debug_info[@]}"
if [ $quick -eq 0 ]; then
  # The style check (clang-tidy above all) is the longest single step and needs only the normal
  # build's compile commands. It runs from here on at the lowest priority, so it takes the cores
  # that builds and tests leave idle and slows them hardly at all; its output is shown at its
  # turn. Job control gives it a process group of its own (to stop it with the run) in this
  # session: a session of its own would also be a scheduling group of its own, with an equal
  # share of the cores whatever its priority.
  set -m
  nice -n 19 scripts/check-style.sh build/release >build/style.log 2>&1 &
  style_pid=$!
  # The Windows stage likewise: its build competes only for idle cores, its tests under Wine
  # mostly wait. Its own times are in its log.
  nice -n 19 scripts/windows-test.sh "$jobs" >build/windows.log 2>&1 &
  windows_pid=$!
  set +m

  stage "clang, AddressSanitizer + UndefinedBehaviorSanitizer"
  configure build/asan "${sanitizer_build[@]}" -DKESTRUNE_SANITIZE=address,undefined \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  build build/asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
  LSAN_OPTIONS=suppressions=$suppressions/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$test_jobs"

  stage "ThreadSanitizer"
  # The windows are in: the reader thread -> posted event -> terminal -> output field and
  # capture is checked too. tests/tsan.supp keeps Qt's own (uninstrumented) internals out.
  # Only the test programs that hold such tests are built (and the programs they run).
  # clang, as the build above: it builds these trees faster than gcc, whose precompiled headers
  # cost more to make than they save here; gcc builds the whole tree below.
  configure build/tsan "${sanitizer_build[@]}" -DKESTRUNE_SANITIZE=thread -DKESTRUNE_BUILD_GUI=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  build build/tsan concurrency_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency

  stage "Fuzzing"
  scripts/fuzz.sh
fi

stage "Release build"
build build/release

if [ $quick -eq 0 ]; then
  # The configurations the README offers; built after the normal one, whose objects they share.
  # A test labelled "concurrency" whose program the ThreadSanitizer build left out would have
  # gone unchecked there: both trees must hold the same such tests.
  concurrency_tests() { ctest --test-dir "$1" -N -L concurrency | grep -c '^ *Test *#' || true; }
  checked=$(concurrency_tests build/tsan) expected=$(concurrency_tests build/release)
  if [ "$checked" -ne "$expected" ]; then
    echo "ThreadSanitizer build: $checked tests labelled concurrency, the normal build" \
      "$expected; add the missing test program to concurrency_tests (tests/CMakeLists.txt)"
    exit 1
  fi

  stage "Without the desktop program"
  configure build/no-gui -DCMAKE_BUILD_TYPE=RelWithDebInfo "${release_debug_info[@]}" \
    -DKESTRUNE_BUILD_GUI=OFF
  build build/no-gui
  ctest --test-dir build/no-gui --output-on-failure -j "$test_jobs"
  stage "Without libusb"
  configure build/no-libusb -DCMAKE_BUILD_TYPE=RelWithDebInfo "${release_debug_info[@]}" \
    -DKESTRUNE_WITH_LIBUSB=OFF
  build build/no-libusb
  ctest --test-dir build/no-libusb --output-on-failure -j "$test_jobs"

  stage "Windows (cross build, tests under Wine)"
  windows_status=0
  wait "$windows_pid" || windows_status=$?
  windows_pid=
  grep -v '^ *Start \|Passed' build/windows.log || true
  [ $windows_status -eq 0 ] || exit 1
  # userSettingsUpdate built for both systems must treat the same files alike.
  if [ -x scripts/settings-differential.sh ] &&
     [ -f build/windows/settings/userSettingsUpdate.exe ]; then
    scripts/settings-differential.sh build/release/settings/userSettingsUpdate \
      build/windows/settings/userSettingsUpdate.exe
  fi

  stage "Style"
  style_status=0
  wait "$style_pid" || style_status=$?
  style_pid=
  cat build/style.log
  [ $style_status -eq 0 ] || exit 1
fi
stage "Release tests"
ctest --test-dir build/release --output-on-failure -j "$test_jobs"
echo "   (took $((SECONDS - stage_started)) s; $SECONDS s in all)"
