#!/bin/sh
# Answers the program's open-file dialogs in the virtual X server, as a user
# would with the keyboard: the first dialog goes to folder $1 and takes every
# file its filter shows (Ctrl+A); the second takes the file $2 by its path.
# Each step is bounded; what happened goes to standard error.
set -u
folder=$1
file=$2

# The dialog: a visible window that is transient for another one (the file
# chooser is modal over window "main"). It may have no title of its own.
dialog() {
  for _ in $(seq 1 600); do
    for id in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
      if xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id'; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

gone() {
  for _ in $(seq 1 100); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}

type_path() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers ctrl+l
  xdotool type --delay 15 "$2"
}

id=$(dialog) || { echo "driver: no first dialog" >&2; exit 1; }
echo "driver: first dialog $id '$(xdotool getwindowname "$id")'" >&2
type_path "$id" "$folder/"
xdotool key Return
sleep 1
xdotool key --clearmodifiers ctrl+a
xdotool key Return
gone "$id" || echo "driver: the first dialog stayed" >&2

id=$(dialog) || { echo "driver: no second dialog" >&2; exit 1; }
echo "driver: second dialog $id" >&2
type_path "$id" "$file"
xdotool key Return
gone "$id" || echo "driver: the second dialog stayed" >&2
