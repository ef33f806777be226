#!/usr/bin/env bash
# Starts the Windows Standalone (Lumasil.exe) under Wine on a virtual display and checks that it
# shows its window with the editor in it (a top-level window named Lumasil, of at least the
# editor's smallest size, whose picture is more than a blank frame), then that a request to close
# it (taskkill without /f: WM_CLOSE, as a session ending or a user would) quits it by itself with
# its settings written. Then the requests that come from the console it was started from, each on
# a run of its own through the console probe (tests/processor/standalone/ConsoleQuitProbe.c):
# Ctrl+C raised there, Ctrl+C typed there with the program in a process group of its own, and the
# console closing; each must leave its settings written. Leaves the picture beside the program
# (standalone.png). WINEPREFIX and WINEDEBUG come from the caller.
#   check-windows-standalone.sh LUMASIL_EXE CONSOLE_QUIT_PROBE_EXE
set -euo pipefail
# On a virtual display of its own.
if [ -z "${LUMASIL_ON_XVFB:-}" ]; then
  LUMASIL_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
exe=$1
probe=$2
picture="$(dirname "$exe")/standalone.png"
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Lumasil/Lumasil.settings"
rm -f "$settings"

run() {
  local program=$1 picture=$2 settings=$3 wid geometry colours status=0
  wine "$program" &
  local pid=$!
  # The window is looked up again each second: Wine may map and remap it while it starts.
  for _ in $(seq 1 90); do
    sleep 1
    wid=$(xwininfo -root -tree 2>/dev/null | awk '/"Lumasil"/ {print $1; exit}')
    [ -n "$wid" ] || continue
    sleep 3 # the editor paints
    geometry=$(xwininfo -id "$wid" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    if [ -n "$geometry" ] && [ "$geometry" != " " ] && import -window "$wid" "$picture" 2>/dev/null; then
      break
    fi
    wid=""
  done
  if [ -z "${wid:-}" ]; then
    if kill -0 "$pid" 2>/dev/null; then
      echo "no window named Lumasil appeared within 90 s"
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    echo "the program ended before it showed a window"
    return 2
  fi
  colours=$(convert "$picture" -format '%k' info:)
  read -r width height <<<"$geometry"
  echo "the Standalone's window: ${width}x${height}, $colours colours ($picture)"
  if [ "$width" -lt 400 ] || [ "$height" -lt 250 ] || [ "$colours" -le 50 ]; then
    echo "that is no editor"
    status=1
  fi

  wine taskkill /im Lumasil.exe >/dev/null 2>&1 || true
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "a close request did not quit it within 15 s"
    kill -KILL "$pid" 2>/dev/null || true
    status=1
  elif ! grep -q 'name="filterState"' "$settings" 2>/dev/null; then
    echo "it quit without writing the reverb's settings to $settings"
    status=1
  else
    echo "a close request quit it, its settings written ($settings)"
  fi
  wineserver -k 2>/dev/null || true
  return $status
}
# The reverb's settings written, whole, after a request to quit.
kept() { # the request
  if grep -q 'name="filterState"' "$settings" 2>/dev/null && grep -q '</PROPERTIES>' "$settings"; then
    echo "$1: the settings written, whole ($settings)"
  else
    echo "$1: the reverb's settings not written to $settings"
    return 1
  fi
}

# One request from the console, through the probe.
from_console() { # probe's mode, the request said
  local status=0
  rm -f "$settings"
  wine "$probe" "$(winepath -w "$exe" 2>/dev/null)" "$1" || status=$?
  wineserver -k 2>/dev/null || true
  [ "$status" -eq 0 ] || return "$status"
  kept "$2"
}

# JUCE 7.0.5 reads the DXGI factory without checking that it was made (VBlankDispatcher); under
# Wine on a virtual display making it now and then fails, and the program ends at start. That is
# said, and the check made again, up to three times in all.
attempts() { # command...
  local status=0
  for attempt in 1 2 3; do
    status=0
    "$@" || status=$?
    [ "$status" -eq 2 ] || return "$status"
    echo "once more (a failed start under Wine, see above)"
    wineserver -k 2>/dev/null || true
  done
  return "$status"
}

failed=0
attempts run "$exe" "$picture" "$settings" || failed=1
echo "-- Ctrl+C raised in the console"
attempts from_console ctrl-c "Ctrl+C" || failed=1
echo "-- Ctrl+C typed into the console, the program in a process group of its own"
attempts from_console ctrl-c-key "Ctrl+C typed" || failed=1
echo "-- the console closing"
attempts from_console close "the console closing" || failed=1
exit "$failed"
