#!/usr/bin/env bash
# The installed Windows program under Wine: a GUI program (no console window), its window with its
# icon, and texts copied on the X side (Wine joins the X11 clipboard) stored exactly, with their
# log records ending in CR LF.
#   start_capture_e2e.sh WINE INSTALLED-FOLDER OBJDUMP
set -uo pipefail
WINE="$1" INSTALL="$2" OBJDUMP="$3"
source "$(dirname "${BASH_SOURCE[0]}")/wine_e2e.sh"

subsystem="$("$OBJDUMP" -p "$INSTALL/snippora.exe" | awk '$1 == "Subsystem" {print $2, $3, $4}')"
[ "$subsystem" = "00000002 (Windows GUI)" ]
check "snippora.exe is a GUI program (PE subsystem 2): Windows gives it no console window" $? "$subsystem"

echo "already there" | xclip -selection clipboard
start_windows_program app "$INSTALL/snippora.exe"
wait_for 60 main_window_shown
check "the main window is shown" $? "no window titled NORLAK:Snippora; stderr: $(cat "$WORK/app.stderr")"
window="$(xdotool search --onlyvisible --name '^NORLAK:Snippora$' | head -n1)"
# Wine hands the window's icon to the X side as _NET_WM_ICON; xprop names each image's size.
icon="$(xprop -id "$window" -notype _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')"
[[ "$icon" == *"Icon (32 x 32)"* ]]
check "the window carries the program's icon" $? "[$icon]"

# (A line break crosses as LF: Wine hands it to Windows programs as CR LF, and Qt reads CR LF
# from the Windows clipboard as LF.)
first="$(printf 'first copy\nwith a line break, z\xc3\xa9ro, \xc5\x82\xc3\xb3d\xc5\xba, \xe6\x97\xa5\xe6\x9c\xac')"
printf '%s' "$first" | xclip -selection clipboard
wait_for 20 rows_at_least 1
check "a text copied on the X side is captured" $? "rows: $(rows)"
printf 'second copy' | xclip -selection clipboard
wait_for 20 rows_at_least 2
check "a second text is captured" $? "rows: $(rows)"
expected="$(hex_of "$first")
$(hex_of 'second copy')"
[ "$(texts)" = "$expected" ]
check "the stored texts are exactly the copied ones (UTF-8)" $? "$(texts)"

log="$WORK/run/norlak-sp.log"
for record in "Setting up UI." "Database initialized." "Loading text from database." "Text saved to database."; do
  grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3} - INFO - ${record//./\\.}"$'\r$' "$log"
  check "log record \"$record\", ending in CR LF" $? "$(cat -A "$log" 2>/dev/null | head -20)"
done
[ "$(grep -c $' - INFO - Text saved to database\\.\r$' "$log")" -eq 2 ]
check "one log record a capture" $? "$(grep -c 'Text saved' "$log")"
finish
