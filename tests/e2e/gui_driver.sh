#!/usr/bin/env bash
# Drives barrowquint-gui on an X display as a user would: clicks the controls where the window
# lays them out, types into them, starts the rename with Enter and closes its results.
# Usage: gui_driver.sh PROGRAM START_FOLDER IMAGE_FOLDER DATABASE SCREENSHOT
set -euo pipefail
program=$1 start=$2 images=$3 database=$4 screenshot=$5

"$program" --start-folder "$start" &
gui=$!
trap 'kill $gui 2>/dev/null || true' EXIT

# The program's visible windows: the main window, and a popup list or message box over it.
windows() { xdotool search --onlyvisible --pid "$gui" 2>/dev/null || true; }
wait_for_windows() {  # COUNT: waits until exactly that many are shown
  for _ in $(seq 1 600); do
    [[ $(windows | wc -l) -eq $1 ]] && return 0
    sleep 0.1
  done
  echo "driver: never $1 windows" >&2
  return 1
}

wait_for_windows 1
window=$(xdotool search --onlyvisible --name '^Barrowquint$' | head -1)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window ${WIDTH}x${HEIGHT}"

# Controls are placed in dialog units on a 379 x 249 window; the centre of one is found by
# scaling its place to the window's size.
click() {  # X Y W H in dialog units
  local x=$(( (2 * $1 + $3) * WIDTH / (2 * 379) )) y=$(( (2 * $2 + $4) * HEIGHT / (2 * 249) ))
  xdotool mousemove --window "$window" "$x" "$y" click 1
  sleep 0.2
}
fill() {  # X Y W H TEXT
  click "$1" "$2" "$3" "$4"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 5 -- "$5"
  sleep 0.2
}

fill 79 15 221 12 "$images"          # folder
fill 79 40 221 12 "%n [%i]"          # name template
fill 79 65 221 12 "$database"        # database
click 327 104 41 12                  # the machine list opens...
wait_for_windows 2
xdotool key Escape                   # ...and closes again, leaving the focus on it
wait_for_windows 1
xdotool type GBA
sleep 0.3
import -window "$window" "$screenshot"

click 79 15 221 12
xdotool key Return                   # Enter in a field starts renaming
wait_for_windows 2                   # the results
sleep 0.5
xdotool key Return                   # closes them (Close is their default button)
wait_for_windows 1
xdotool key Escape                   # closes the window, which saves the settings
for _ in $(seq 1 50); do
  kill -0 "$gui" 2>/dev/null || break
  sleep 0.2
done
trap - EXIT
wait "$gui"
