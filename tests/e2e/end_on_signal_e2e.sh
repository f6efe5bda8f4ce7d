#!/usr/bin/env bash
# End to end: SIGTERM, SIGINT and SIGHUP end the real program the way the tray's Exit does, and
# no captured text is lost. For each signal, in a fresh working folder: three texts are copied
# while another process holds the store's lock, so that all three are still pending; the signal
# comes right after the last capture's record and the lock is let go a second later. The program
# must store all three in order and end with status 0, its record naming the signal.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

for signal in TERM INT HUP; do
  rm -rf "$WORK/run" && mkdir "$WORK/run"
  launch "sig$signal"
  copy "stored before"
  wait_for 10 rows_at_least 1 || { echo "SIG$signal: the first copy was not stored"; exit 1; }
  hold_store_lock
  copy "first $signal"
  copy "second $signal"
  copy "third $signal"
  kill "-$signal" "$PROGRAM_PID"
  [ "$(pending_records)" -eq 3 ] || { echo "SIG$signal: expected three pending texts, found $(pending_records)"; exit 1; }
  sleep 1
  release_store_lock
  wait_exit "$PROGRAM_PID" 15 || { echo "SIG$signal: the program did not end"; exit 1; }
  [ "$EXIT_STATUS" -eq 0 ] || { echo "SIG$signal: exit status $EXIT_STATUS"; cat "$WORK/sig$signal.stderr"; exit 1; }
  expect_texts "stored before" "first $signal" "second $signal" "third $signal"
  [ "$(count_in_log "Ending on request: SIG$signal\\.")" -eq 1 ] || { echo "SIG$signal: no record of the request"; cat "$LOG"; exit 1; }
  [ "$(count_in_log '.* could not be saved to the database before the end.*')" -eq 0 ] \
    || { echo "SIG$signal: texts were left for the next start"; exit 1; }
  [ -z "$(pending_files)" ] || { echo "SIG$signal: a file of pending texts was left: $(pending_files)"; exit 1; }
  echo "SIG$signal: three pending texts stored, status 0"
done
echo "endings on signals: ok"
