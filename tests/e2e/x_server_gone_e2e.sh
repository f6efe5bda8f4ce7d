#!/usr/bin/env bash
# End to end: the X server goes away while captured texts wait for the store (another process
# holds its lock). The platform then ends the program through exit(), and the program's last
# words wait up to 4 s for the writes. Round 1: the lock goes a second after the server, so the
# drain stores every text before the program ends. Round 2: the lock outlasts the drain, so the
# texts stay in the file of pending texts and the next start stores them first, in order.
# The server's end can itself show as a change of the clipboard (its owner is gone), which the
# program captures like any other, as an empty text: empty rows are not counted here.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"

# round NAME HOLD_SECONDS: copies three texts behind the lock, kills the X server, lets the lock
# go after HOLD_SECONDS and waits for the program's end. Before that, two texts wait behind the
# lock together and are stored while the program runs, so that texts were already taken out of
# the file of pending texts before the ending (what that needs must outlive the exit handlers).
round() {
  start_xvfb
  local xvfb="${PIDS[-1]}"
  launch "$1"
  local before
  before="$(rows)"
  hold_store_lock
  copy "$1 early one"
  copy "$1 early two"
  release_store_lock
  wait_for 10 rows_at_least $(( before + 2 )) || { echo "$1: the early texts were not stored"; exit 1; }
  hold_store_lock
  copy "$1 one"
  copy "$1 two"
  copy "$1 three"
  kill "$xvfb"
  sleep "$2"
  release_store_lock
  wait_exit "$PROGRAM_PID" 15 || { echo "$1: the program did not end after the X server"; exit 1; }
  # Qt ends a program that lost its display with exit(1); a signal would show as 128 and more.
  [ "$EXIT_STATUS" -eq 1 ] || { echo "$1: the program ended with status $EXIT_STATUS"; exit 1; }
  echo "$1: the program ended with status $EXIT_STATUS after the X server went away"
}

export WITHOUT_EMPTY=1
round drained 1
expect_texts "drained early one" "drained early two" "drained one" "drained two" "drained three"
[ "$(pending_records)" -eq 0 ] || { echo "drained: texts left in the file of pending texts"; exit 1; }
echo "drained: all three stored by the drain before the end"

round left 6
expect_texts "drained early one" "drained early two" "drained one" "drained two" "drained three" "left early one" "left early two"
kept="$(pending_records)"
[ "$kept" -ge 3 ] || { echo "left: expected the three texts kept for the next start, found $kept"; exit 1; }
before="$(rows)"
start_xvfb
launch next
wait_for 10 rows_at_least $(( before + kept )) || { echo "left: the kept texts were not stored at the next start"; exit 1; }
expect_texts "drained early one" "drained early two" "drained one" "drained two" "drained three" "left early one" "left early two" "left one" "left two" "left three"
[ "$(count_in_log "Recovered $kept captured texts that an earlier run had not saved to the database\\.")" -eq 1 ] \
  || { echo "left: no record of the recovery"; cat "$LOG"; exit 1; }
end_program "$PROGRAM_PID"
[ -z "$(pending_files)" ] || { echo "files of pending texts remain: $(pending_files)"; exit 1; }
echo "left: the three texts were recovered at the next start ($kept kept in all, empty captures included)"
echo "X server gone: ok"
