#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds everything and starts Kestrune.
# With no telephone-system unit attached it starts the demo mode on simulated units;
# with no display it runs the demo under Xvfb for a moment and saves a screenshot.
# Arguments are passed to Kestrune (e.g. --simulate=4).
set -euo pipefail
# shellcheck source=scripts/lib/release-build.sh
source "$(dirname "$0")/lib/release-build.sh"
build_release Kestrune userSettingsUpdate
program=$build/kestrune/ui/Kestrune

# A unit is attached when Kestrune --list sees one (even one it may not open: the program then
# says why) or cannot start USB at all (the program then says so too).
unit_attached() {
  local listed
  listed=$("$program" --list --wait=1 2>/dev/null || true)
  [ -n "$listed" ] && ! grep -q '^No unit found' <<<"$listed"
}

# Qt wants a private runtime folder; a bare Xvfb or a container session has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/kestrune-xdg.XXXXXX)
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

args=("$@")
if [ ${#args[@]} -eq 0 ] && ! unit_attached; then
  echo "No telephone-system unit is attached: starting the demo mode (Kestrune --simulate)."
  echo "Use the Simulator window to plug virtual units in and out; 'Exit' ends the program."
  args=(--simulate)
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$program" "${args[@]}"
  exit
fi

shot=$build/kestrune-screenshot.png
echo "No display found: running Kestrune ${args[*]} under Xvfb for a few seconds."
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" "${@:3}" & pid=$!
  sleep 4
  import -window root "$2"
  kill $pid' _ "$program" "$shot" "${args[@]}"
echo "Screenshot of the running program: $shot"
