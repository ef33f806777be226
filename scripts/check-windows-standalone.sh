#!/usr/bin/env bash
# Starts the Windows Standalone (Lumasil.exe) under Wine on a virtual display and checks that it
# shows its window with the editor in it (a top-level window named Lumasil, of at least the
# editor's smallest size, whose picture is more than a blank frame), then that Ctrl+C quits it by
# itself with its settings written (Wine hands a SIGINT to the program as its console's Ctrl+C).
# Leaves the picture beside the program (standalone.png). WINEPREFIX and WINEDEBUG come from the
# caller.
set -euo pipefail
exe=$1
picture="$(dirname "$exe")/standalone.png"
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Lumasil/Lumasil.settings"
rm -f "$settings"

run() {
  local program=$1 picture=$2 settings=$3 wid geometry colours status=0
  wine "$program" &
  local pid=$!
  for _ in $(seq 1 90); do
    sleep 1
    wid=$(xwininfo -root -tree 2>/dev/null | awk '/"Lumasil"/ {print $1; exit}')
    [ -n "$wid" ] && break
  done
  if [ -z "${wid:-}" ]; then
    echo "no window named Lumasil appeared within 90 s"
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  sleep 3 # the editor paints
  geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  import -window "$wid" "$picture"
  colours=$(convert "$picture" -format '%k' info:)
  read -r width height <<<"$geometry"
  echo "the Standalone's window: ${width}x${height}, $colours colours ($picture)"
  if [ "$width" -lt 400 ] || [ "$height" -lt 250 ] || [ "$colours" -le 50 ]; then
    echo "that is no editor"
    status=1
  fi

  kill -INT "$pid"
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "Ctrl+C did not quit it within 15 s"
    kill -KILL "$pid" 2>/dev/null || true
    status=1
  elif ! grep -q 'name="filterState"' "$settings" 2>/dev/null; then
    echo "it quit on Ctrl+C without writing the reverb's settings to $settings"
    status=1
  else
    echo "Ctrl+C quit it, its settings written ($settings)"
  fi
  wineserver -k 2>/dev/null || true
  return $status
}
export -f run
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c 'run "$1" "$2" "$3"' _ "$exe" "$picture" "$settings"
