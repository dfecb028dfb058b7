#!/usr/bin/env bash
# The Windows installer under Wine, as a user meets it: a silent install (/S) into a fresh Wine
# prefix, the program started from the installed place on demo units under Xvfb and openbox, the
# unit list drawn and both units listed, a terminal connected, a typed "help" answered, the end of
# the session (WM_ENDSESSION) ending the program in order, and a silent uninstall that leaves
# nothing behind. It checks window titles, the program's log of states and counts, and the
# terminal's picture; never a unit's bytes.
#   tests/windows/installed-program.sh INSTALLER [SCREENSHOT.png]
# Prints "N passed, N failed" last; exit status 0 only when every check passed.
set -uo pipefail
installer=$(realpath "$1")
screenshot=${2:+$(realpath -m "$2")}

work=$(mktemp -d /tmp/kestrune-wine-install.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0
check() { # what, command...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $what"
  else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
# Polls a condition every 0.2 s for up to `seconds`.
wait_for() { # seconds, command...
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}
finish() {
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
  exit
}

# A display of its own, with a window manager as a desktop has.
exec 8>"$work/display"
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 60 test -s "$work/display" || { echo "FAILED: Xvfb did not start"; failed=1; finish; }
export DISPLAY=:$(head -n 1 "$work/display")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

wineboot -i >"$work/wineboot.log" 2>&1
# Wine has none of Windows' fonts: fixed-pitch and dialog text from DejaVu, as on Linux.
for font in "Courier New:DejaVu Sans Mono" "Tahoma:DejaVu Sans" "MS Shell Dlg:DejaVu Sans" \
            "Segoe UI:DejaVu Sans"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%:*}" /d "${font#*:}" /f \
    >/dev/null 2>&1
done

install_dir=$WINEPREFIX/drive_c/Program\ Files/Kestrune
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Kestrune
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune'

wine "$installer" /S >"$work/install.log" 2>&1
check "the silent install ends with status 0" test $? -eq 0
for file in Kestrune.exe kestrune-term.exe userSettingsUpdate.exe Uninstall.exe qt.conf \
            platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
  check "installed: $file" test -f "$install_dir/$file"
done
check "Start menu: Kestrune" test -f "$menu/Kestrune.lnk"
check "Start menu: Demo mode" test -f "$menu/Kestrune (Demo mode).lnk"
check "the uninstaller is registered" bash -c "wine reg query '$uninstall_key' /v UninstallString >/dev/null 2>&1"

# The console programs, from the installed place, with no DLL path set.
check "kestrune-term --simulate --list names the demo units" \
  bash -c "wine '$install_dir/kestrune-term.exe' --simulate=2 --list 2>/dev/null | tr -d '\r' \
           | grep -qx 'Demo PBX 2'"
check "Kestrune --version" bash -c "wine '$install_dir/Kestrune.exe' --version | grep -q '^Kestrune '"

started=$(date +%s.%N)
wine "$install_dir/Kestrune.exe" --simulate --verbose >"$work/kestrune.log" 2>&1 &
program=$!
pids+=($program)
# Ended with SIGKILL by Wine at the end of the session, which is no news for the job table.
disown "$program"
drawn() { grep -q "unit list window drawn" "$work/kestrune.log"; }
check "the unit list window is drawn" wait_for 120 drawn
if drawn; then
  stamp=$(grep -m1 "unit list window drawn" "$work/kestrune.log" | cut -c1-23)
  echo "   start to the drawn unit list: $(echo "$(date -d "$stamp" +%s.%N) - $started" | bc) s"
fi
arrivals() { [ "$(grep -c 'kestrune.usb: arrival' "$work/kestrune.log")" -eq "$1" ]; }
check "both demo units arrive" wait_for 30 arrivals 2
unit_list=$(xdotool search --sync --onlyvisible --name '^Kestrune$' 2>/dev/null | head -n 1)
check "a window titled Kestrune" test -n "$unit_list"
check "a window titled Simulator" bash -c "xdotool search --onlyvisible --name '^Simulator$' | grep -q ."

# Keyboard only: the first unit, Tab to "Connect to unit", Space, once the list has the focus.
focused() { # window
  xdotool windowactivate "$1" >/dev/null 2>&1
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}
check "the unit list takes the focus" wait_for 20 focused "${unit_list:-0}"
xdotool key --delay 150 Down Tab space
terminal_shown() { xdotool search --onlyvisible --name '^Terminal for Demo PBX 1$' >/dev/null 2>&1; }
check "Connect opens the terminal of Demo PBX 1" wait_for 30 terminal_shown
check "the unit is opened" wait_for 10 grep -q "kestrune.unit: opened unit" "$work/kestrune.log"
terminal=$(xdotool search --onlyvisible --name '^Terminal for Demo PBX 1$' | head -n 1)
[ -n "$terminal" ] || finish
# The output's ink before and after the reply to "help": dark pixels in the terminal's picture.
ink() {
  timeout 20 import -window "$terminal" png:- 2>/dev/null |
    convert - -colorspace gray -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info: 2>/dev/null
}
# The unit's banner first: the ink stops growing.
last_ink=
settled() {
  local now status
  now=$(ink)
  [ -n "$now" ] && [ "$now" = "$last_ink" ]
  status=$?
  last_ink=$now
  return $status
}
wait_for 20 settled
before=$(ink)
echo "   the terminal's ink before help: $before"
check "the terminal takes the focus" wait_for 20 focused "$terminal"
xdotool type --delay 60 help
xdotool key Return
more_ink() { [ "$(ink)" -gt $((before + 800)) ]; }
check "the reply to help is drawn in the terminal" wait_for 20 more_ink
echo "   and after: $(ink)"
if [ -n "$screenshot" ]; then
  mkdir -p "$(dirname "$screenshot")"
  # The status line's next refresh (four a second) counts the reply too.
  wait_for 10 settled
  timeout 20 import -window root png:- | convert - -trim +repage "$screenshot"
  echo "   screenshot: $screenshot"
fi

# The end of the session: Windows sends WM_QUERYENDSESSION and WM_ENDSESSION, then ends the
# process; the program's own exit must have run by then.
wineboot -e >>"$work/wineboot.log" 2>&1
check "the end of the session runs the program's exit" \
  wait_for 20 grep -q "exit requested" "$work/kestrune.log"
check "and stops the USB layer before the process ends" \
  grep -q "USB library stopped" "$work/kestrune.log"
ended() { ! kill -0 "$program" 2>/dev/null; }
check "the program has ended" wait_for 20 ended

# The uninstaller copies itself away and runs from there: wait for what it removes.
wine "$install_dir/Uninstall.exe" /S >>"$work/install.log" 2>&1
removed() { [ ! -e "$install_dir" ] && [ ! -e "$menu" ]; }
check "the silent uninstall removes the program folder and the Start menu entries" \
  wait_for 60 removed
check "and the uninstaller's registration" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
[ $failed -eq 0 ] || { echo "--- program log:"; cat "$work/kestrune.log"; }
finish
