#!/bin/sh
# Answers the program's two open-file dialogs in the virtual X server, as a
# user would with the keyboard: each goes to the home folder (Alt+Home); the
# first takes every file its filter shows there (Ctrl+A), the second the
# first one by name.
#
# No path is typed: the path entry's completion list, once it is up, takes
# the keys typed meanwhile and loses them in a server without a window
# manager. Nothing waits a fixed time either: each key waits, bounded, for
# what it does to show. The file list draws its selected rows in the theme's
# selection colour, which one column of the screen shows. What happened goes
# to standard error; a step that does not happen ends the driver with 1.
set -u

log() { echo "driver $(date +%T.%3N): $*" >&2; }

# Polls "$2..." every 0.1 s for at most $1 seconds of the clock (a look may
# itself take a second on a busy machine); 0 as soon as it holds.
until_true() {
  until=$(($(date +%s) + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# The dialog: a visible window with a title that is transient for another one
# (the file chooser is modal over window "main"; untitled, it takes the
# application's name).
dialog=
find_dialog() {
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    if xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id'; then
      dialog=$id
      return 0
    fi
  done
  return 1
}
dialog_gone() { ! xwininfo -id "$dialog" 2>/dev/null | grep -q 'IsViewable'; }

# The longest run of pixels in the selection colour down one column through
# the file list (the places on the left keep out of it): a row's height when
# one row is selected, twice that for two.
selected_run() {
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  x=$((X + WIDTH * 3 / 5))
  gst-launch-1.0 -q ximagesrc display-name="$DISPLAY" use-damage=false num-buffers=1 \
    startx="$x" endx="$x" starty="$Y" endy=$((Y + HEIGHT - 1)) ! videoconvert ! video/x-raw,format=RGBx ! \
    fdsink fd=1 2>/dev/null |
    od -An -tu1 -v -w4 |
    awk '{ if ($1 < 120 && $2 > 100 && $2 < 170 && $3 > 180) { run++; if (run > best) best = run } else run = 0 }
         END { print best + 0 }'
}
row=0
one_row_selected() {
  row=$(selected_run)
  [ "$row" -ge 12 ]
}
two_rows_selected() { [ "$(selected_run)" -ge $((row * 2 - 4)) ]; }

# Presses a key whose repetition does no harm until "$@" holds; each press
# waits up to 5 s for it (a press sent while the list still loads is lost).
press_until() {
  key=$1
  shift
  for _ in 1 2 3 4 5 6; do
    xdotool windowfocus --sync "$dialog" key --clearmodifiers "$key"
    until_true 5 "$@" && return 0
  done
  return 1
}

# Return takes the selection: once, then the dialog goes away.
take() {
  xdotool windowfocus --sync "$dialog" key --clearmodifiers Return
  until_true 20 dialog_gone
}

until_true 300 find_dialog || { log "no first dialog"; exit 1; }
log "first dialog $dialog '$(xdotool getwindowname "$dialog")'"
press_until alt+Home one_row_selected || { log "the home folder did not open"; exit 1; }
log "the home folder is open; one row is $row px high"
press_until ctrl+a two_rows_selected || { log "Ctrl+A selected $(selected_run) px"; exit 1; }
log "Ctrl+A selected two rows"
take || { log "the first dialog stayed"; exit 1; }
log "first dialog answered"

until_true 300 find_dialog || { log "no second dialog"; exit 1; }
log "second dialog $dialog"
press_until alt+Home one_row_selected || { log "the home folder did not open"; exit 1; }
take || { log "the second dialog stayed"; exit 1; }
log "done"
