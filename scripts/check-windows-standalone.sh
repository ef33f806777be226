#!/usr/bin/env bash
# Starts the Windows Standalone (Lumasil.exe) under Wine on a virtual display and checks that it
# shows its window with the editor in it (a top-level window named Lumasil, of at least the
# editor's smallest size, whose picture is more than a blank frame), then that a request to close
# it (taskkill without /f: WM_CLOSE, as a session ending or a user would) quits it by itself with
# its settings written. (Ctrl+C cannot be checked here: Wine hands a SIGINT on as Ctrl+C only to
# console programs, and without a terminal it has no console to raise one in.) Leaves the picture
# beside the program (standalone.png). WINEPREFIX and WINEDEBUG come from the caller.
set -euo pipefail
# On a virtual display of its own.
if [ -z "${LUMASIL_ON_XVFB:-}" ]; then
  LUMASIL_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
exe=$1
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
# JUCE 7.0.5 reads the DXGI factory without checking that it was made (VBlankDispatcher); under
# Wine on a virtual display making it now and then fails, and the program ends at start. That is
# said, and the check made once more.
status=0
run "$exe" "$picture" "$settings" || status=$?
if [ "$status" -eq 2 ]; then
  echo "once more (a failed start under Wine, see above)"
  wineserver -k 2>/dev/null || true
  status=0
  run "$exe" "$picture" "$settings" || status=$?
fi
exit "$status"
