#!/usr/bin/env bash
# The installed Windows program under Wine loses no copied text, however it ends. In each case,
# in a fresh working folder, texts are copied while another process holds the store's lock, so
# that they wait in the program's file of pending texts, and the ending comes right after the last
# capture's record:
#  - a close request (`taskkill` without /F: WM_CLOSE to each top-level window; Qt makes that of
#    the tray icon's window a request to quit): the program ends, it does not hide to the tray; it
#    stores the texts once the lock goes, or after its 10 s wait keeps them for the next start;
#  - the end of the session (`wineboot --end-session`: WM_QUERYENDSESSION, then WM_ENDSESSION, to
#    every top-level window; Wine then ends a process that is still there, as Windows does): the
#    program does not refuse it, stores what it can meanwhile, and keeps the rest;
#  - a kill (`kill -9` of the process, `wineserver -k`): nothing runs at the end.
# Whatever was kept is stored, first and in order, by the next start in the same folder.
#   endings_e2e.sh WINE INSTALLED-FOLDER
set -uo pipefail
WINE="$1" INSTALL="$2"
source "$(dirname "${BASH_SOURCE[0]}")/wine_e2e.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings_common.sh"

click_into() {
  # shellcheck disable=SC2034 # set by getwindowgeometry --shell
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4)) click 1
  sleep 0.5
}
# Closes the window to the tray the way a person does (Esc in the window, as its close button).
close_to_tray() {
  click_into "$(xdotool search --onlyvisible --name '^NORLAK:Snippora$' | head -n1)"
  xdotool key Escape
  wait_for 10 main_window_gone || setup_failed "the window did not close to the tray"
}
# ended NAME SECONDS: the program ended within SECONDS (its status in EXIT_STATUS).
# One that did not is killed, so that the next case starts alone.
ended() {
  local status=0
  EXIT_STATUS=""
  wait_exit "$PROGRAM_PID" "$2" || status=1
  check "$1: the program ends (within $2 s)" $status "it still runs; log: $(tail -3 "$LOG" | tr -d '\r')"
  if [ $status -ne 0 ]; then
    kill -KILL "$PROGRAM_PID"
    wait_exit "$PROGRAM_PID" 10
    EXIT_STATUS=""
  fi
}
stored() { # NAME TEXT...: the texts are stored, in order
  local name="$1"
  shift
  same_texts "stored before" "$@"
  check "$name: every text copied before the end is stored, in order" $? "(above)"
}
# kept_then_recovered NAME TEXT...: the TEXTs wait in a file of pending texts of the ended
# instance; the next start in the folder stores them first and in order, and ends cleanly.
kept_then_recovered() {
  local name="$1" dead_file
  shift
  [ "$(pending_records)" -eq $# ]
  check "$name: the $# texts not stored are kept in the file of pending texts" $? "$(pending_records) records"
  dead_file="$(pending_files)"
  launch_windows "$name-next"
  wait_for 15 rows_at_least $(($# + 1))
  same_texts "stored before" "$@"
  check "$name: the next start stores them, first and in order" $? "(above)"
  [ "$(count_in_log "Recovered $# captured texts that an earlier run had not saved to the database\\.")" -eq 1 ]
  check "$name: the next start logs the recovery" $? "$(tail -4 "$LOG" | tr -d '\r')"
  local gone=0 file
  for file in $dead_file; do [ ! -e "$file" ] || gone=1; done
  [ -n "$dead_file" ] && [ "$gone" -eq 0 ] && [ "$(pending_records)" -eq 0 ]
  check "$name: the ended instance's file is gone, no text is left pending" $? "$(pending_files)"
  copy "after $name"
  wait_for 10 rows_at_least $(($# + 2))
  same_texts "stored before" "$@" "after $name"
  check "$name: captures go on after the recovered texts" $? "(above)"
  run_windows_program taskkill /IM snippora.exe >/dev/null 2>&1
  EXIT_STATUS=""
  wait_exit "$PROGRAM_PID" 20 && [ "$EXIT_STATUS" -eq 0 ] && [ -z "$(pending_files)" ]
  check "$name: the next instance ends cleanly (status 0, no file of pending texts)" $? \
    "status ${EXIT_STATUS:-none}; $(pending_files)"
}

# ---- taskkill /PID, the window shown; the lock goes a second after the request ----------------
fresh_folder
with_pending close-pid "close one" "close two" "close three"
winpid="$(windows_pid)"
[ -n "$winpid" ] || setup_failed "close-pid: wmic did not name the program's process"
run_windows_program taskkill /PID "$winpid" >"$WORK/taskkill.out" 2>&1
grep -q "Close message sent" "$WORK/taskkill.out"
check "close-pid: taskkill without /F sends a close message" $? "$(cat "$WORK/taskkill.out")"
sleep 1
running "$PROGRAM_PID"
check "close-pid: the program waits for the locked store before it ends" $? "it ended at once"
release_store_lock
ended close-pid 20
[ "${EXIT_STATUS:-1}" -eq 0 ]
check "close-pid: status 0" $? "status ${EXIT_STATUS:-none}"
stored close-pid "close one" "close two" "close three"
[ -z "$(pending_files)" ]
check "close-pid: no file of pending texts is left" $? "$(pending_files)"
[ "$(count_in_log 'Ending on request: close request \(WM_CLOSE\)\.')" -eq 1 ]
check "close-pid: the log says the program ended on a close request" $? "$(tail -4 "$LOG" | tr -d '\r')"
[ "$(count_in_log '.* could not be saved to the database before the end.*')" -eq 0 ]
check "close-pid: nothing was left for the next start" $? "$(tail -4 "$LOG" | tr -d '\r')"

# ---- taskkill /IM, the window in the tray; the lock is held past the program's 10 s wait ------
fresh_folder
launch_windows close-tray
close_to_tray
copy "stored before"
wait_for 10 rows_at_least 1 || setup_failed "close-tray: the first copy was not stored"
hold_store_lock
for text in "tray one" "tray two" "tray three"; do copy "$text"; done
run_windows_program taskkill /IM snippora.exe >"$WORK/taskkill.out" 2>&1
ended close-tray 25
[ "${EXIT_STATUS:-1}" -eq 0 ]
check "close-tray: status 0" $? "status ${EXIT_STATUS:-none}"
[ "$(count_in_log 'Ending on request: close request \(WM_CLOSE\)\.')" -eq 1 ]
check "close-tray: the log says the program ended on a close request" $? "$(tail -4 "$LOG" | tr -d '\r')"
[ "$(count_in_log '3 captured texts could not be saved to the database before the end; they are kept and will be saved at the next start\.')" -eq 1 ]
check "close-tray: the log says the 3 texts are kept for the next start" $? "$(tail -4 "$LOG" | tr -d '\r')"
release_store_lock
kept_then_recovered close-tray "tray one" "tray two" "tray three"

# ---- end of the session; the lock goes a second after it began --------------------------------
fresh_folder
with_pending session "session one" "session two" "session three"
run_windows_program wineboot --end-session >"$WORK/wineboot.out" 2>&1 &
wineboot_pid=$!
PIDS+=("$wineboot_pid")
sleep 1
release_store_lock
wait_exit "$wineboot_pid" 30
check "session: wineboot --end-session finishes" $? "it still runs"
[ "${EXIT_STATUS:-1}" -eq 0 ]
check "session: the program does not refuse the end of the session" $? \
  "wineboot status ${EXIT_STATUS:-none}; log: $(tail -3 "$LOG" | tr -d '\r')"
ended session 15
# Wine ends a process that is still there once it answered WM_ENDSESSION (TerminateProcess, a
# SIGKILL on this side); one that got there first ends with its own status.
[ "${EXIT_STATUS:-1}" -eq 0 ] || [ "${EXIT_STATUS:-1}" -eq 137 ]
check "session: it ended by itself (0) or was ended by Wine after WM_ENDSESSION (137)" $? "status ${EXIT_STATUS:-none}"
stored session "session one" "session two" "session three"
# Ended from outside, the instance may leave its file of pending texts behind, emptied; the next
# start removes it.
[ "$(pending_records)" -eq 0 ]
check "session: no text is left pending" $? "$(pending_records) records in $(pending_files)"

# ---- end of the session with the lock held throughout ------------------------------------------
fresh_folder
with_pending session-locked "held one" "held two" "held three"
run_windows_program wineboot --end-session >"$WORK/wineboot.out" 2>&1
status=$?
[ "$status" -eq 0 ]
check "session-locked: the program does not refuse the end of the session" $? "wineboot status $status"
ended session-locked 15
release_store_lock
kept_then_recovered session-locked "held one" "held two" "held three"

# ---- kill -9 of the process ---------------------------------------------------------------------
# (A line break only: the text Qt reads from the Windows clipboard has its CR LF made LF.)
killed=("killed one" $'killed two\nwith a line break' "killed three, z$(printf '\xc3\xa9')ro")
fresh_folder
with_pending kill-9 "${killed[@]}"
kill -KILL "$PROGRAM_PID"
ended kill-9 10
release_store_lock
kept_then_recovered kill-9 "${killed[@]}"

# ---- wineserver -k: every process of the prefix killed -----------------------------------------
fresh_folder
with_pending wineserver-k "server one" "server two" "server three"
"$WINESERVER" -k >/dev/null 2>&1
ended wineserver-k 10
release_store_lock
kept_then_recovered wineserver-k "server one" "server two" "server three"

finish
