#!/usr/bin/env bash
# End to end: another program holds the store's lock while the program starts. The window comes
# up with the history not readable yet, keeps trying, and once the lock goes the list holds the
# stored history (found with the search field and copied back from it), followed by what was
# copied meanwhile; one line on standard output for the whole episode.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

mkdir -p "$STORE_DIR"
sqlite3 "$DB" "CREATE TABLE clipboard (text TEXT); INSERT INTO clipboard VALUES ('an older entry'), ('the newest stored');"
hold_store_lock
start_program "$BIN" app
PROGRAM_PID=$!
wait_for 30 windows_at_least 1 || { echo "the window never appeared"; exit 1; }
follow_log
copy "copied meanwhile"
release_store_lock
wait_for 20 rows_at_least 3 || { echo "the copy made meanwhile was not stored"; exit 1; }

# The older entry is in the list: found by the search field and copied back with Enter.
win="$(xdotool search --name '^NORLAK:Snippora$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + 83 )) click 1
wait_for 10 has_focus "$win" || { echo "the click did not give the window the focus"; exit 1; }
found_in_list() {
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "older entry"
  wait_idle "$PROGRAM_PID" 10 || return 1
  xdotool key Return
  wait_idle "$PROGRAM_PID" 10 || return 1
  [ "$(xclip -o -selection clipboard)" = "an older entry" ]
}
# The list fills at the next try after the lock went (tries come at most 4 s apart).
wait_for 15 found_in_list || { echo "the stored history never showed in the list"; exit 1; }
expect_texts "an older entry" "the newest stored" "copied meanwhile"
[ "$(error_lines app)" -eq 1 ] || { echo "expected one line for the episode:"; cat "$WORK/app.stdout"; exit 1; }
end_program "$PROGRAM_PID"
echo "store locked at start: ok"
