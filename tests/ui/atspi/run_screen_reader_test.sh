#!/usr/bin/env bash
# Runs screen_reader_test.py on a display and a D-Bus session of its own: Xvfb on a free display
# number, dbus-run-session, whose accessibility bus (at-spi2-core) starts on demand.
# Usage: run_screen_reader_test.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb dbus-run-session xdotool /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || { echo "missing: $tool (scripts/install-deps.sh)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing: python3-pyatspi"; exit 77; }
display_file=$(mktemp)
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
# A loaded machine may take many seconds to start it. Without its number DISPLAY would be ":",
# which X reads as :0, somebody else's display (the Windows tests' one, say) that may go away.
for _ in $(seq 600); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start within 60 s"; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
dbus-run-session -- /usr/bin/python3 -u "$here/screen_reader_test.py" "$1" 2> >(grep -v '^dbus-daemon\|SpiRegistry' >&2)
