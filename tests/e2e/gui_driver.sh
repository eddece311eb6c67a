#!/usr/bin/env bash
# Drives barrowquint-gui on an X display as a user would with the keyboard: moves through the
# controls with Tab, types into them, starts the rename with Enter and closes its results.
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

# The window lays its controls out to fit their texts, so they are reached as a keyboard user
# reaches them: the window opens on the folder field, and Tab walks the controls in reading
# order (presets, fields, options, commands) and round again.
keys() {  # KEY COUNT
  for _ in $(seq 1 "$2"); do xdotool key --clearmodifiers "$1"; done
  sleep 0.2
}
type_into_focused() {  # TEXT
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 5 -- "$1"
  sleep 0.2
}

xdotool windowfocus --sync "$window"  # no window manager gives it the keyboard

# Back from the folder field past Delete, Add, the preset list, Undo, Preview and the drive and
# language lists to the machine list.
keys shift+Tab 8
xdotool key alt+Down                 # the machine list opens...
wait_for_windows 2
xdotool key Escape                   # ...and closes again, leaving the focus on it
wait_for_windows 1
xdotool type GBA
sleep 0.3
keys Tab 8                           # round to the folder field again
type_into_focused "$images"
keys Tab 2                           # past the folder's browse button
type_into_focused "%n [%i]"          # name template
keys Tab 1
type_into_focused "$database"
import -window "$window" "$screenshot"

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
