#!/usr/bin/env bash
# Starts the Windows Standalone (Lumasil.exe) under Wine on a virtual display and checks that it
# shows its window with the editor in it: a top-level window named Lumasil, of at least the
# editor's smallest size, whose picture is more than a blank frame. Leaves the picture beside the
# program (standalone.png). Wine's settings (WINEPREFIX, WINEDEBUG) come from the caller.
set -euo pipefail
exe=$1
picture="$(dirname "$exe")/standalone.png"
display_check() {
  local program=$1 picture=$2 wid geometry
  wine "$program" &
  local pid=$!
  for _ in $(seq 1 60); do
    sleep 1
    wid=$(xwininfo -root -tree 2>/dev/null | awk '/"Lumasil"/ {print $1; exit}')
    [ -n "$wid" ] && break
  done
  if [ -z "${wid:-}" ]; then
    echo "no window named Lumasil appeared within a minute"
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  sleep 3 # the editor paints
  geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  import -window "$wid" "$picture"
  colours=$(convert "$picture" -format '%k' info:)
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  read -r width height <<<"$geometry"
  echo "the Standalone's window: ${width}x${height}, $colours colours ($picture)"
  [ "$width" -ge 400 ] && [ "$height" -ge 250 ] && [ "$colours" -gt 50 ]
}
export -f display_check
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c 'display_check "$1" "$2"' _ "$exe" "$picture"
