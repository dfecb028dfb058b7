#!/usr/bin/env bash
# The Windows stage of CI, also run by itself: cross-builds the programs, their tests and the
# installer for 64-bit Windows (mingw-w64, cmake/mingw-w64-x86_64.cmake) into build/windows,
# runs the tests under Wine with ctest, then the installer's test (tests/windows). Wine runs in
# a prefix of its own under a temporary folder, made once per run.
#   scripts/windows-test.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${1:-$(nproc)}
started=$SECONDS

prefix=$(scripts/windows-deps.sh)

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-wine.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display_pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for pid in "${display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The prefix is made before the tests, and its server kept running between them: made by the
# first test, a test's first start can hang. (Started after wineboot, whose server is still up,
# wineserver -p would refuse.)
wineserver -p
wineboot -i >/dev/null 2>&1
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true
# Wine's own debugger reports a crash and ends the program with status 0, which ctest counts as
# passed: a debugger that cannot start leaves the crash's status (as Windows without one does).
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
  /d kestrune-no-debugger.exe /f >/dev/null 2>&1

# The three programs, their tests and the installer (scripts/windows-build.sh, which also makes
# Qt for Windows on a cold cache).
installer=$(scripts/windows-build.sh build/windows "$jobs")
echo "   (Windows build: $((SECONDS - started)) s)"

# The window tests that measure texts or place windows run on Qt's Windows platform too, which
# draws through Wine on a display: one of its own (KESTRUNE_WINDOWS_DISPLAY names one to use),
# with a window manager (both installed by the build).
if [ -n "${KESTRUNE_WINDOWS_DISPLAY:-}" ]; then
  export DISPLAY=$KESTRUNE_WINDOWS_DISPLAY
else
  display_file=$(mktemp "${TMPDIR:-/tmp}/kestrune-display.XXXXXX")
  exec 8>"$display_file"
  Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  display_pids+=($!)
  exec 8>&-
  for _ in $(seq 300); do [ -s "$display_file" ] && break; sleep 0.2; done
  # Without its number DISPLAY would be ":", which X reads as :0, somebody else's display.
  [ -s "$display_file" ] || { echo "Xvfb did not start within 60 s" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$display_file")
  rm -f "$display_file"
  openbox >/dev/null 2>&1 &
  display_pids+=($!)
fi

# Most tests wait rather than compute, as on Linux. Under load Wine now and then fails to start
# a program at all (no output, no time taken): a failed test runs once more.
# Window tests left out under Wine, each for a behaviour of the test platform, not the program:
# Qt for Windows' offscreen platform has no fonts (each glyph a box as wide as the font is high,
# so windows come out too wide for its 800x600 screen and labels measure wrong): the geometry and
# label tests run on the Windows platform instead (WindowsPlatform.WindowGeometryAndTexts).
wine_open='TerminalWindowTest\.AWindowThatGrows|TerminalWindowTest\.AMessageBoxOfTheListIsNotTaken'
wine_open+='|UnclippedWindowsTest'
ctest --test-dir build/windows --output-on-failure -j "$((2 * jobs))" --timeout 300 \
  --repeat until-pass:2 -E "$wine_open"
# Ctrl+C in the console of kestrune-term and of the desktop program, as a user presses it.
tests/windows/console-ctrl-c.sh build/windows
# The installer as a user meets it: silent install, the program from there, silent uninstall.
tests/windows/installed-program.sh "$installer"

# userSettingsUpdate built for both systems must treat the same files alike: with
# KESTRUNE_LINUX_SETTINGS_TOOL naming the Linux build's (scripts/test.sh checks it itself, once
# its normal build is done).
windows_tool=build/windows/settings/userSettingsUpdate.exe
if [ -n "${KESTRUNE_LINUX_SETTINGS_TOOL:-}" ] && [ -x scripts/settings-differential.sh ] &&
   [ -f "$windows_tool" ]; then
  scripts/settings-differential.sh "$KESTRUNE_LINUX_SETTINGS_TOOL" "$windows_tool"
fi
echo "   (Windows stage: $((SECONDS - started)) s)"
