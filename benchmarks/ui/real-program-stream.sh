#!/usr/bin/env bash
# The desktop program itself under a real X server with a window manager: a demo unit streams at
# a full-speed unit's rate into an open terminal with capture on, driven by keyboard as a user
# would. Prints the CPU time per 20 MB captured of the window thread, the unit's reader (which
# also runs the demo unit), the other threads, the whole process and the X server, from the OS.
# Usage: [KESTRUNE_BENCH_DISPLAY=N] benchmarks/ui/real-program-stream.sh [BUILD_DIR] [BYTES_PER_SECOND] [SECONDS]
#   (defaults: build/release, 1216000, 15; needs Xvfb, openbox and xdotool)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/release}")
rate=${2:-1216000}
seconds=${3:-15}
warm=3
program=$build/kestrune/ui/Kestrune
[ -x "$program" ] || { echo "no $program: build it first" >&2; exit 2; }
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb openbox xdotool)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# KESTRUNE_BENCH_DISPLAY=N takes display :N (a shared machine's own); otherwise a free one.
if [ -n "${KESTRUNE_BENCH_DISPLAY:-}" ]; then
  Xvfb ":$KESTRUNE_BENCH_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  xvfb=$!
  DISPLAY=:$KESTRUNE_BENCH_DISPLAY
  for _ in $(seq 100); do xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break; sleep 0.05; done
else
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  xvfb=$!
  for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
  # Without its number DISPLAY would be ":", which X reads as :0, somebody else's display.
  [ -s "$work/display" ] || { echo "Xvfb did not start within 60 s" >&2; exit 1; }
  DISPLAY=:$(head -1 "$work/display")
fi
export DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
# The window manager is up once it has claimed the screen.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done

# The capture dialog proposes a file in the current folder.
cd "$work"
XDG_RUNTIME_DIR=$work "$program" --simulate=1 >/dev/null 2>&1 &
pids+=($!)
app=$!

# The unit list has the focus: pick the unit, Tab to "Connect to unit", press it.
list=$(xdotool search --sync --name '^Kestrune$' | head -1)
xdotool windowactivate --sync "$list" 2>/dev/null
sleep 0.5
xdotool key Down Tab space
terminal=$(xdotool search --sync --name '^Terminal for ' | head -1)
xdotool windowactivate --sync "$terminal" 2>/dev/null
sleep 0.5
# From the input: Send, Send file..., Capture; the dialog proposes a new file's name.
xdotool key Tab Tab Tab space
xdotool search --sync --name '^Capture to file$' >/dev/null
sleep 0.5
xdotool key Return
for _ in $(seq 100); do compgen -G "$work/*.txt" >/dev/null && break; sleep 0.05; done
capture=$(compgen -G "$work/*.txt" | head -1)
[ -n "$capture" ] || { echo "capture did not start" >&2; exit 1; }
xdotool type --delay 20 "stream $rate"
xdotool key Return
sleep "$warm"

ticks() { # pid: "tid name ticks" per thread
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" \
      "$(awk '{print $14 + $15}' "$task/stat")"
  done | sort
}
process_ticks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
ticks "$app" >"$work/before"
x_before=$(process_ticks "$xvfb")
size_before=$(stat -c %s "$capture")
sleep "$seconds"
ticks "$app" >"$work/after"
x_after=$(process_ticks "$xvfb")
size_after=$(stat -c %s "$capture")

hz=$(getconf CLK_TCK)
join "$work/before" "$work/after" |
  awk -v app="$app" -v bytes=$((size_after - size_before)) -v hz="$hz" -v secs="$seconds" \
    -v x=$((x_after - x_before)) '
    { d = $5 - $3; all += d
      if ($1 == app) window += d; else if ($2 == "unit_reader") reader += d; else other += d }
    END {
      mb = bytes / 1e6
      if (mb <= 0) { print "nothing was captured"; exit 1 }
      per = 20 / mb / hz
      printf "captured %.2f MB/s over %d s (capture on)\n", mb / secs, secs
      printf "CPU s per 20 MB: window thread %.2f, unit reader %.2f, other threads %.2f, whole process %.2f, X server %.2f\n",
        window * per, reader * per, other * per, all * per, x * per
    }'
