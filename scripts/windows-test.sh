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
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The prefix is made before the tests, and its server kept running between them: made by the
# first test, a test's first start can hang. (Started after wineboot, whose server is still up,
# wineserver -p would refuse.)
wineserver -p
wineboot -i >/dev/null 2>&1
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true

# The three programs, their tests and the installer (scripts/windows-build.sh, which also makes
# Qt for Windows on a cold cache).
installer=$(scripts/windows-build.sh build/windows "$jobs")
echo "   (Windows build: $((SECONDS - started)) s)"

# Most tests wait rather than compute, as on Linux. Under load Wine now and then fails to start
# a program at all (no output, no time taken): a failed test runs once more.
# Window tests that fail under Wine and wait for a look on Windows itself: two terminal geometry
# checks on the offscreen platform, the labels' room in every language (with Wine's fonts the
# terminal's buttons come 4 px short of the margin the test asks; the fonts differ on Windows),
# the save errors' cases (no /dev/null there; the system words errors differently), and
# a capture file's folder removed under it (Windows does not remove a folder with a file open),
# and a capture file named with < and >, which Windows does not allow in a name.
wine_open='TerminalWindowTest\.AWindowThatGrows|CaptureTest\.AFileThatCannotBeFoundAnyMore'
wine_open+='|CaptureOptionsTest\.TheStatusLinesToolTipShowsAFileNameAsItIs'
wine_open+='|TerminalWindowTest\.AMessageBoxOfTheListIsNotTaken|UnclippedWindowsTest'
wine_open+='|OutputMenuTest\.SaveWritesTheHeldTextAsReceivedOrSaysWhyNot'
ctest --test-dir build/windows --output-on-failure -j "$((2 * jobs))" --timeout 300 \
  --repeat until-pass:2 -E "$wine_open"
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
