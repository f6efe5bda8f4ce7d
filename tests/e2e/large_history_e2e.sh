#!/usr/bin/env bash
# End to end on a long history: the real program under Xvfb over a generated store of 100,000
# entries (most short, some of a few KB, a few of 100 KB). A copy is captured, an entry found with
# the search field is deleted with the Delete key, and everything is saved as JSON through the
# window's own question and file dialog; the store and the file are checked afterwards.
set -euo pipefail
BIN="$1"
ENTRIES="${2:-100000}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_xvfb

mkdir -p "$WORK/run/database"
sqlite3 "$WORK/run/database/clipboard.db" "CREATE TABLE clipboard (text TEXT);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $ENTRIES)
  INSERT INTO clipboard (text) SELECT 'entry ' || i || ' ' || CASE
      WHEN i % 100 = 0 THEN replace(hex(zeroblob(51200)), '00', 'ab')
      WHEN i % 5 = 0 THEN replace(hex(zeroblob(50 + i % 150)), '00', 'line of text' || char(13, 10))
      ELSE substr('the quick brown fox jumps over the lazy dog ', 1 + i % 40) END FROM n;"
[ "$(rows)" -eq "$ENTRIES" ] || { echo "the store was not made"; exit 1; }

start_program "$BIN" app
app_pid=$!
wait_for 60 windows_at_least 1 || { echo "window never appeared"; cat "$WORK/app.stderr"; exit 1; }
win="$(xdotool search --name '^NORLAK:Snippora$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$win")"
# The search field stands below the two ribbon rows, across the window.
field_x=$(( X + WIDTH / 2 )); field_y=$(( Y + 83 ))

printf 'copied into a long history' | xclip -selection clipboard
wait_for 20 rows_at_least $(( ENTRIES + 1 )) || { echo "copy not captured"; exit 1; }

# Find one entry and delete it from the keyboard.
xdotool mousemove "$field_x" "$field_y" click 1
wait_for 10 has_focus "$win" || { echo "the click did not give the window the focus"; exit 1; }
xdotool type --delay 30 "entry 77777 "
wait_idle "$app_pid" 30 || { echo "the search did not finish"; exit 1; }
xdotool key Tab # into the list, on the newest match
wait_idle "$app_pid" 10 || { echo "the program did not settle after Tab"; exit 1; }
xdotool key Delete
gone() { [ "$(sqlite3 "$WORK/run/database/clipboard.db" "SELECT count(*) FROM clipboard WHERE text LIKE 'entry 77777 %'")" -eq 0 ]; }
wait_for 20 gone || { echo "the entry found was not deleted"; exit 1; }
[ "$(rows)" -eq "$ENTRIES" ] || { echo "expected $ENTRIES rows after the deletion, got $(rows)"; exit 1; }
xdotool key Escape # the whole list again
wait_idle "$app_pid" 10 || { echo "the program did not settle after Escape"; exit 1; }

# dialog_up TITLE: until the dialog is shown and has the keyboard.
dialog_up() {
  wait_for 20 window_shown "$1" || { echo "no \"$1\" dialog"; exit 1; }
  local dialog
  dialog="$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)"
  wait_for 10 has_focus "$dialog" || { echo "the \"$1\" dialog has no focus"; exit 1; }
}
# Save All/Selected: the button is the third of the first ribbon row; Yes is the question's
# default; the file dialog takes a path typed into it.
xdotool mousemove $(( X + WIDTH * 5 / 8 )) $(( Y + 21 )) click 1
dialog_up "Save Options"
xdotool key Return
dialog_up "Save Items"
wait_idle "$app_pid" 10 || { echo "the file dialog did not settle"; exit 1; }
out="$WORK/all.json"
xdotool type --delay 20 "$out"
xdotool key Return
saved() { [ -s "$out" ] && python3 -c "import json,sys; sys.exit(0 if len(json.load(open('$out'))) == $ENTRIES else 1)" 2>/dev/null; }
wait_for 60 saved || { echo "the file was not saved whole: $(ls -la "$WORK" | head)"; exit 1; }
python3 - "$out" <<'PY' || exit 1
import json, sys
texts = json.load(open(sys.argv[1]))
assert texts[-1] == "copied into a long history", texts[-1][:50]
assert not any(t.startswith("entry 77777 ") for t in texts)
assert any(len(t) > 100000 for t in texts)
PY
grep -q "Database error" "$WORK/app.stdout" && { echo "a database error was reported"; cat "$WORK/app.stdout"; exit 1; }
echo "end-to-end long history: ok"
