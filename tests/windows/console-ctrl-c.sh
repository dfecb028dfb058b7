#!/usr/bin/env bash
# Ctrl+C pressed in the console of the real programs under Wine (tests/windows/ConsoleCtrlC.cpp
# gives each a console of its own and presses it): kestrune-term, capturing a demo unit that is
# answering, ends with status 130 and its capture holds every byte it wrote out (each LF as
# CR LF), and the desktop program, its unit list shown, ends in order (status 0, its exit run to
# the USB library's stop). Compares sizes and contents, never prints a unit's bytes.
#   tests/windows/console-ctrl-c.sh BUILD_DIR     (WINEPREFIX, and DISPLAY for the desktop)
# Prints "N passed, N failed" last; exit status 0 only when every check passed.
set -uo pipefail
build=$(realpath "$1")
helper=$build/tests/windows/console-ctrl-c.exe
term=$build/kestrune/term/kestrune-term.exe
desktop=$build/kestrune/ui/Kestrune.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-ctrl-c.XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all

passed=0 failed=0
check() { # what, command...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $what"
  else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
same_with_crlf() { # stdout file, capture file, fewer bytes than the whole answer
  python3 -c 'import sys; o, c = (open(p, "rb").read() for p in sys.argv[1:3])
sys.exit(0 if o and len(o) < int(sys.argv[3]) and o.replace(b"\n", b"\r\n") == c else 1)' "$@"
}

# Lines paced enough that the unit is still answering when Ctrl+C comes, at a point of its own
# in each round (after this many bytes of the capture).
input=$(for _ in $(seq 200); do printf 'help\r\n'; done)
round=0
for at in 1 9000 25000; do
  round=$((round + 1))
  capture=$work/capture-$round.txt
  status=0
  timeout 120 wine "$helper" --input="$input" --at-least=$at \
    --when-file="$(winepath -w "$capture")" \
    "$term" --simulate=1 --line-delay=5 --capture="$(winepath -w "$capture")" "Demo PBX 1" \
    >"$work/out-$round" 2>"$work/err-$round" || status=$?
  check "kestrune-term, Ctrl+C after $at bytes: status 130 (was $status)" test "$status" -eq 130
  check "kestrune-term, Ctrl+C after $at bytes: the capture holds all $(wc -c <"$work/out-$round") bytes written out, the unit still answering" \
    same_with_crlf "$work/out-$round" "$capture" "$((200 * 300))"
done

if [ -n "${DISPLAY:-}" ]; then
  status=0
  # Once the unit list is up and the USB layer running (its log says so).
  timeout 120 wine "$helper" --when-file="$(winepath -w "$work/desktop-err")" \
    --containing="USB library started" "$desktop" --simulate --verbose \
    >"$work/desktop-out" 2>"$work/desktop-err" || status=$?
  check "Kestrune: Ctrl+C ends it with status 0 (was $status)" test "$status" -eq 0
  check "Kestrune: the exit ran on the request" grep -q "exit requested by a signal" \
    "$work/desktop-err"
  check "Kestrune: the USB library stopped before the end" grep -q "USB library stopped" \
    "$work/desktop-err"
else
  echo "FAILED: no DISPLAY for the desktop program"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
