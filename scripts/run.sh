#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine, builds everything and starts Kestrune.
# With no telephone-system unit attached it starts the demo mode on simulated units;
# with no display it runs the demo under Xvfb for a moment and saves a screenshot.
# Arguments are passed to Kestrune (e.g. --simulate=4).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/release

scripts/install-deps.sh
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target Kestrune userSettingsUpdate
program=$build/kestrune/ui/Kestrune

cache_value() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
unit_attached() {
  local pairs=() n dev vendor product
  for n in 1 2; do
    pairs+=("$(printf '%04x:%04x' "$(cache_value KESTRUNE_UNIT${n}_VENDOR_ID)" \
                                     "$(cache_value KESTRUNE_UNIT${n}_PRODUCT_ID)")")
  done
  for dev in /sys/bus/usb/devices/*; do
    [ -r "$dev/idVendor" ] || continue
    vendor=$(cat "$dev/idVendor"); product=$(cat "$dev/idProduct")
    for pair in "${pairs[@]}"; do
      [ "$vendor:$product" = "$pair" ] && return 0
    done
  done
  return 1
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
