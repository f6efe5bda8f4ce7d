#!/usr/bin/env bash
# End to end: 1,000 copies with notifications on (the ribbon's button clicked with xdotool).
# A capture opens a box once its row is stored; copies made while a box is open are captured
# without one. The box is closed with its OK button every 100 copies, so that boxes open and
# close while texts keep coming. The program must not crash and must store every copy, in order.
set -euo pipefail
BIN="$1"
COPIES="${2:-1000}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

launch notified
window="$(xdotool search --name '^NORLAK:Snippora$' | head -1)"
wait_for 10 window_shown "NORLAK:Snippora" || { echo "the window is not shown"; exit 1; }
wait_idle "$PROGRAM_PID" 10 || { echo "the program did not settle"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
# "Notifications: OFF" is the first of four widgets in the ribbon's first row.
xdotool mousemove $((X + WIDTH * 13 / 100)) $((Y + 21)) click 1
wait_for 5 test "$(count_in_log 'Notifications toggle button clicked\.')" -eq 1 \
  || { echo "the notifications button was not clicked"; exit 1; }

# close_box: clicks OK of the open notification box, when there is one.
boxes=0
close_box() {
  local box X Y WIDTH HEIGHT
  box="$(xdotool search --onlyvisible --name '^Notification$' 2>/dev/null | head -1)" || true
  [ -n "$box" ] || return 0
  # The box may close on its own meanwhile (the program ends): then there is nothing to click.
  eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null)" || return 0
  xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 25)) click 1 || return 0
  boxes=$((boxes + 1))
}

for i in $(seq "$COPIES"); do
  copy "notified copy $i"
  [ $((i % 100)) -ne 0 ] || close_box
done
wait_for 30 rows_at_least "$COPIES" || { echo "only $(rows) of $COPIES copies stored"; exit 1; }
running "$PROGRAM_PID" || { echo "the program ended"; cat "$WORK/notified.stderr"; exit 1; }
[ "$boxes" -ge $((COPIES / 200)) ] || { echo "only $boxes notification boxes were seen"; exit 1; }
expected="$(for i in $(seq "$COPIES"); do echo "notified copy $i"; done)"
[ "$(stored_texts)" = "$expected" ] || { echo "the stored texts differ from the copies"; exit 1; }
[ "$(error_lines notified)" -eq 0 ] || { echo "write errors:"; cat "$WORK/notified.stdout"; exit 1; }
close_box
end_program "$PROGRAM_PID"
echo "$COPIES copies with notifications on ($boxes boxes closed): ok"
