#!/usr/bin/env bash
# The installed Windows program under Wine, reached from the keyboard and from a second start.
# Closed to the tray, the system-wide shortcut (RegisterHotKey, default Ctrl+Alt+V) pressed while
# another Windows program (Notepad) is in front brings the window up with the search field taking
# what is typed; Enter copies the newest match back, sends the window away and pastes it into
# Notepad. `snippora.exe --show` started in the same working folder brings the running window up
# and ends at once, without a second instance. A shortcut set in the registry
# (HKCU\Software\NORLAK\Snippora, shortcut\show) replaces the default at the next start.
#
# Wine delivers keys only to its own windows: it does not grab the hot key on the X server, so a
# key typed into an X program that is not a Windows one never reaches it. Under Windows every
# program is a Windows program; here the keys go to Notepad, and wineserver hands the hot key to
# the program that registered it, as Windows does.
#   shortcut_show_e2e.sh WINE INSTALLED-FOLDER
set -uo pipefail
WINE="$1" INSTALL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/wine_e2e.sh"

LOG="$WORK/run/norlak-sp.log"
# Without a window manager, a window comes to the front in Wine when it is clicked; keys then go
# to it. The click lands in the lower part of the window (the list, or Notepad's text).
click_into() {
  # shellcheck disable=SC2034 # set by getwindowgeometry --shell
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4)) click 1
  sleep 0.5
}
records() { grep -c " - INFO - $1"$'\r$' "$LOG" 2>/dev/null || true; }
named_windows() { xdotool search --name '^NORLAK:Snippora$' 2>/dev/null | wc -l; }
setup_failed() { echo "FAIL!  : $1"; finish; exit 1; }

mkdir -p "$WORK/run/database"
sqlite3 "$WORK/run/database/clipboard.db" "CREATE TABLE clipboard (text TEXT);
  INSERT INTO clipboard (text) VALUES ('older invoice 17'), ('meeting notes'), ('newest invoice 42'), ('lunch');"
start_windows_program app "$INSTALL/snippora.exe"
wait_for 60 main_window_shown || setup_failed "the main window never appeared; stderr: $(cat "$WORK/app.stderr")"
window="$(xdotool search --onlyvisible --name '^NORLAK:Snippora$' | head -n1)"
start_windows_program notepad notepad
wait_for 30 eval 'xdotool search --onlyvisible --name "Notepad" >/dev/null' || setup_failed "Notepad did not start"
notepad="$(xdotool search --onlyvisible --name 'Notepad' | head -n1)"

# Closed to the tray: Esc with an empty search closes the window as its close button does.
click_into "$window"
xdotool key Escape
wait_for 10 main_window_gone
check "Esc closes the window to the tray" $? "still shown"
[ "$(records 'Program is minimizing to system tray\. Notifications toggled off\.')" -eq 1 ]
check "the close is the tray's (logged once)" $? "$(tail -3 "$LOG")"

printf 'on the clipboard before' | xclip -selection clipboard
wait_for 20 rows_at_least 5
check "a copy made while the window is in the tray is captured" $? "rows: $(rows)"

# The shortcut while Notepad is in front: the window comes up, typing goes to its search field.
click_into "$notepad"
xdotool key ctrl+alt+v
wait_for 10 main_window_shown
check "Ctrl+Alt+V from another program brings the window up" $? "still hidden; log: $(tail -3 "$LOG")"
# Where the pointer is: at it, moved only as far as the screen (1280×800) asks, give or take the
# frame the window expects and does not get here.
eval "$(xdotool getmouselocation --shell)"
px=$X py=$Y
shown="$(xdotool search --onlyvisible --name '^NORLAK:Snippora$' | head -n1)"
eval "$(xdotool getwindowgeometry --shell "$shown")"
near() { [ $(( $1 - $2 )) -le 8 ] && [ $(( $2 - $1 )) -le 8 ]; }
near "$X" "$px" && near "$Y" $(( py < 800 - HEIGHT ? py : 800 - HEIGHT ))
check "the window comes up at the pointer, inside the screen" $? "window at $X,$Y (${WIDTH}×$HEIGHT), pointer at $px,$py"
# Without a window manager the X server gives the keys to the window under the pointer.
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool type --delay 40 "invoice"
sleep 1
xdotool key Return
wait_for 10 main_window_gone
check "Enter in the search sends the window away" $? "still shown"
clip="$(xclip -o -selection clipboard 2>/dev/null)"
[ "$clip" = "newest invoice 42" ]
check "what was typed searched the history; Enter copied the newest match" $? "clipboard holds '$clip'"
sleep 1
[ "$(rows)" -eq 5 ]
check "the entry copied back is not captured again" $? "rows: $(rows)"
# And pasted into Notepad, where the shortcut was pressed (SetForegroundWindow, SendInput): read
# back through the clipboard from Notepad's own Select All and Copy (over another text: a Copy of
# nothing would leave the clipboard as it was).
printf 'not from Notepad' | xclip -selection clipboard
click_into "$notepad"
xdotool key ctrl+a ctrl+c
sleep 1
pasted="$(xclip -o -selection clipboard 2>/dev/null)"
[ "$pasted" = "newest invoice 42" ] && [ "$(records 'Nothing pasted: .*')" -eq 0 ]
check "Enter pasted the entry into Notepad" $? "Notepad holds '$pasted'; log: $(grep -a 'Nothing pasted' "$LOG")"

# Up again, and the shortcut in the program's own active window sends it away.
click_into "$notepad"
xdotool key ctrl+alt+v
wait_for 10 main_window_shown || setup_failed "the shortcut did not bring the window up a second time"
click_into "$window"
xdotool key ctrl+alt+v
wait_for 10 main_window_gone
check "Ctrl+Alt+V in the active window hides it" $? "still shown"

# --show: a second start in the same folder brings the window up and ends.
started=$(date +%s%N)
(cd "$WORK/run" && "$WINE" "$INSTALL/snippora.exe" --show >"$WORK/show.stdout" 2>"$WORK/show.stderr")
status=$?
took=$((($(date +%s%N) - started) / 1000000))
[ "$status" -eq 0 ]
check "snippora.exe --show ends with status 0 (in $took ms)" $? "status $status; $(cat "$WORK/show.stdout")"
wait_for 10 main_window_shown
check "--show brings the hidden window up" $? "still hidden"
[ "$(named_windows)" -eq 1 ] && [ "$(records 'Setting up UI\.')" -eq 1 ]
check "--show started no second instance (one window, one start in the log)" $? \
  "windows: $(named_windows), starts: $(records 'Setting up UI\.')"
[ "$(records 'Global shortcut .*')" -eq 0 ]
check "the shortcut was not reported unavailable" $? "$(grep 'Global shortcut' "$LOG")"

# Another shortcut in the registry, read at the next start; Ctrl+Alt+V is then free again.
run_windows_program taskkill /IM snippora.exe >/dev/null 2>&1
wait_for 20 eval '[ "$(named_windows)" -eq 0 ]' || setup_failed "the first instance did not end"
run_windows_program reg add 'HKCU\Software\NORLAK\Snippora\shortcut' /v show /t REG_SZ /d 'Ctrl+Alt+B' /f \
  >"$WORK/reg.out" 2>&1 || setup_failed "reg add: $(cat "$WORK/reg.out")"
start_windows_program again "$INSTALL/snippora.exe"
wait_for 60 main_window_shown || setup_failed "the second instance's window never appeared"
window="$(xdotool search --onlyvisible --name '^NORLAK:Snippora$' | head -n1)"
click_into "$window"
xdotool key Escape
wait_for 10 main_window_gone || setup_failed "Esc did not hide the second instance's window"
click_into "$notepad"
xdotool key ctrl+alt+v
sleep 2
main_window_gone
check "with Ctrl+Alt+B set, Ctrl+Alt+V does nothing" $? "the window came up"
xdotool key ctrl+alt+b
wait_for 10 main_window_shown
check "the shortcut set in the registry brings the window up" $? "still hidden; log: $(tail -3 "$LOG")"
finish
