#!/usr/bin/env bash
# End to end: paste after choosing, under a window manager, into a real GTK program. From a text
# field, the shortcut brings the window up, a few letters find the entry, Enter puts it on the
# clipboard, sends the window away and types the paste keys into the field the user came from.
# When that program has closed meanwhile, nothing is typed anywhere (not into the window that gets
# the focus instead), and the log says why.
set -euo pipefail
BIN="$1"
RECEIVER="$(dirname "${BASH_SOURCE[0]}")/gtk_paste_receiver.py"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_xvfb
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 manager_runs || { echo "openbox did not start"; cat "$WORK/openbox.log"; exit 1; }

mkdir -p "$WORK/run/database"
sqlite3 "$WORK/run/database/clipboard.db" "CREATE TABLE clipboard (text TEXT);
  INSERT INTO clipboard (text) VALUES ('older invoice 17'), ('meeting notes'), ('newest invoice 42'), ('lunch');"
start_program "$BIN" app
app_pid=$!
wait_for 30 windows_at_least 1 || { echo "window never appeared"; cat "$WORK/app.stderr"; exit 1; }
ours="$(xdotool search --name '^NORLAK:Snippora$' | head -n 1)"
visible() { [ "$(xdotool search --onlyvisible --name '^NORLAK:Snippora$' 2>/dev/null | wc -l)" -ge 1 ]; }
hidden() { ! visible; }

# start_receiver TITLE: a text field whose text is in $WORK/TITLE.text; its process and window in
# receiver_pid and receiver_window.
start_receiver() {
  /usr/bin/python3 "$RECEIVER" "$1" "$WORK/$1.text" >"$WORK/$1.stdout" 2>"$WORK/$1.stderr" &
  receiver_pid=$!
  PIDS+=("$receiver_pid")
  wait_for 20 window_shown "$1" || { echo "the window $1 did not appear"; cat "$WORK/$1.stderr"; exit 1; }
  receiver_window="$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)"
}
text_of() { cat "$WORK/$1.text" 2>/dev/null; }
text_is() { [ "$(text_of "$1")" = "$2" ]; }
# focus_on WINDOW: activated through the window manager, as a click would.
focus_on() {
  xdotool windowactivate "$1" 2>/dev/null || true
  wait_for 10 has_focus "$1"
}
# From the window with the focus: the shortcut, a few letters, the window comes up and finds them.
bring_up_and_search() {
  xdotool key ctrl+alt+v
  wait_for 10 visible || { echo "the shortcut did not bring the window up"; exit 1; }
  wait_for 10 has_focus "$ours" || { echo "the window brought up has no focus"; exit 1; }
  xdotool type --delay 40 "$1"
  wait_idle "$app_pid" 10 || { echo "the search did not finish"; exit 1; }
}

# The entry arrives in the field the shortcut was pressed in.
start_receiver editor
editor="$receiver_window" editor_pid="$receiver_pid"
start_receiver bystander
bystander="$receiver_window"
focus_on "$editor" || { echo "the editor did not take the focus"; exit 1; }
bring_up_and_search "invoice"
xdotool key Return
wait_for 10 hidden || { echo "Enter did not send the window away"; exit 1; }
wait_for 10 text_is editor "newest invoice 42" || { echo "the editor holds '$(text_of editor)'"; cat "$WORK/run/norlak-sp.log"; exit 1; }
[ "$(xclip -o -selection clipboard)" = "newest invoice 42" ] || { echo "the clipboard does not hold the entry"; exit 1; }
[ -z "$(text_of bystander)" ] || { echo "the other window got '$(text_of bystander)'"; exit 1; }
[ "$(rows)" -eq 4 ] || { echo "copy-back was captured again"; exit 1; }
grep -q "Nothing pasted" "$WORK/run/norlak-sp.log" && { echo "a paste that worked was logged as failed"; exit 1; }

# The editor closes while the window is up: Enter copies, and nothing is typed into the bystander,
# which has the focus once the window is away.
focus_on "$editor" || { echo "the editor did not take the focus again"; exit 1; }
bring_up_and_search "meeting"
kill "$editor_pid"
wait "$editor_pid" || true
wait_for 10 bash -c "! xwininfo -id $editor >/dev/null 2>&1" || { echo "the editor's window stayed"; exit 1; }
xdotool key Return
wait_for 10 hidden || { echo "Enter did not send the window away"; exit 1; }
wait_for 10 has_focus "$bystander" || { echo "the bystander did not get the focus"; exit 1; }
wait_idle "$app_pid" 10 || true
[ -z "$(text_of bystander)" ] || { echo "keys went to another window: it holds '$(text_of bystander)'"; exit 1; }
[ "$(xclip -o -selection clipboard)" = "meeting notes" ] || { echo "the clipboard does not hold the entry"; exit 1; }
[ "$(grep -c "Nothing pasted" "$WORK/run/norlak-sp.log")" -eq 1 ] || { echo "log:"; cat "$WORK/run/norlak-sp.log"; exit 1; }
grep -q "Nothing pasted: the window is gone\.$" "$WORK/run/norlak-sp.log" \
  || { echo "the log does not say why:"; cat "$WORK/run/norlak-sp.log"; exit 1; }
echo "end-to-end paste: ok"
