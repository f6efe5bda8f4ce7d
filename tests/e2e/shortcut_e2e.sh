#!/usr/bin/env bash
# End to end: the real program under Xvfb, reached from the keyboard. Hidden away, the global
# shortcut Ctrl+Alt+V brings the window up with the search field focused; typing filters; Enter
# puts the newest match on the clipboard (read back with xclip) and sends the window away again;
# `snippora --show` from the same folder brings up the running instance near the pointer and ends
# at once.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_xvfb

mkdir -p "$WORK/run/database"
sqlite3 "$WORK/run/database/clipboard.db" "CREATE TABLE clipboard (text TEXT);
  INSERT INTO clipboard (text) VALUES ('older invoice 17'), ('meeting notes'), ('newest invoice 42'), ('lunch');"
start_program "$BIN" app
app_pid=$!
wait_for 30 windows_at_least 1 || { echo "window never appeared"; cat "$WORK/app.stderr"; exit 1; }
visible() { [ "$(xdotool search --onlyvisible --name '^NORLAK:Snippora$' 2>/dev/null | wc -l)" -ge 1 ]; }
hidden() { ! visible; }
wait_for 10 visible || { echo "window not shown"; exit 1; }

# The shortcut while the window is active (a click into it makes it so): away.
win="$(xdotool search --name '^NORLAK:Snippora$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 )) click 1
wait_for 10 has_focus "$win" || { echo "the click did not give the window the focus"; exit 1; }
xdotool key ctrl+alt+v
wait_for 10 hidden || { echo "the shortcut did not send the active window away"; exit 1; }

# Hidden: the shortcut brings it up, the search field takes what is typed.
echo "on the clipboard before" | xclip -selection clipboard
wait_for 10 rows_at_least 5 || { echo "capture missing"; exit 1; }
xdotool key ctrl+alt+v
wait_for 10 visible || { echo "the shortcut did not bring the window up"; exit 1; }
wait_for 10 has_focus "$win" || { echo "the window brought up has no focus"; exit 1; }
xdotool type --delay 40 "invoice"
wait_idle "$app_pid" 10 || { echo "the search did not finish"; exit 1; }
xdotool key Return
wait_for 10 hidden || { echo "Enter did not send the window away"; exit 1; }
clip="$(xclip -o -selection clipboard)"
[ "$clip" = "newest invoice 42" ] || { echo "clipboard holds '$clip'"; exit 1; }
[ "$(rows)" -eq 5 ] || { echo "copy-back was captured again"; exit 1; }

# snippora --show from the same folder: the running instance comes up, near the pointer and
# wholly on the 1280×800 screen (no window manager here: no frame); this start ends.
xdotool mousemove 1200 700
start=$(date +%s%N)
(cd "$WORK/run" && "$BIN" --show >"$WORK/show.stdout" 2>"$WORK/show.stderr")
took=$(( ($(date +%s%N) - start) / 1000000 ))
wait_for 10 visible || { echo "--show did not bring the window up"; exit 1; }
near_pointer() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "480,200,800,600" ]
}
wait_for 10 near_pointer || { echo "brought up at $X,$Y (${WIDTH}×$HEIGHT), not near the pointer"; exit 1; }
[ "$(xdotool search --name '^NORLAK:Snippora$' 2>/dev/null | wc -l)" -eq 1 ] || { echo "--show opened a window of its own"; exit 1; }
grep -q "Global shortcut" "$WORK/run/norlak-sp.log" && { echo "the shortcut was reported unavailable"; cat "$WORK/run/norlak-sp.log"; exit 1; }
echo "end-to-end shortcut: ok (--show answered in ${took} ms)"
