#!/usr/bin/env bash
# End to end: the program's standard output is closed from the start (>&-), or is a pipe whose
# reader has gone. Either way it keeps running and storing, also when it writes a
# "Database error:" line (another process holds the store's lock for longer than a write waits),
# and nothing meant for standard output lands in its log or any other file it opened.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

# exercise NAME: copies a text, then one behind a lock held past the first write's 5 s wait
# (the error line is written meanwhile), then one more; all three must be stored.
exercise() {
  wait_for 30 windows_at_least 1 || { echo "$1: the window never appeared"; cat "$WORK/$1.stderr"; exit 1; }
  follow_log
  copy "$1 before"
  wait_for 10 rows_at_least 1 || { echo "$1: the first copy was not stored"; exit 1; }
  hold_store_lock
  copy "$1 while locked"
  sleep 6.5
  release_store_lock
  wait_for 10 rows_at_least 2 || { echo "$1: the copy made while locked was not stored"; exit 1; }
  copy "$1 after"
  wait_for 10 rows_at_least 3 || { echo "$1: the copy after the error was not stored"; exit 1; }
  running "$PROGRAM_PID" || { echo "$1: the program ended"; cat "$WORK/$1.stderr"; exit 1; }
  expect_texts "$1 before" "$1 while locked" "$1 after"
  if grep -vqE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3} - INFO - ' "$LOG"; then
    echo "$1: the log holds lines that are not records:"; cat "$LOG"; exit 1
  fi
  end_program "$PROGRAM_PID"
  echo "$1: kept running and stored every text"
}

(cd "$WORK/run" && exec "$BIN" >&- 2>"$WORK/closed.stderr") &
PROGRAM_PID=$!
PIDS+=("$PROGRAM_PID")
exercise closed

rm -rf "$WORK/run" && mkdir "$WORK/run"
mkfifo "$WORK/out.fifo"
cat "$WORK/out.fifo" >/dev/null &
reader=$!
PIDS+=("$reader")
(cd "$WORK/run" && exec "$BIN" >"$WORK/out.fifo" 2>"$WORK/pipe.stderr") &
PROGRAM_PID=$!
PIDS+=("$PROGRAM_PID")
wait_for 30 windows_at_least 1 || { echo "pipe: the window never appeared"; exit 1; }
kill "$reader"
wait "$reader" 2>/dev/null || true
exercise pipe
echo "closed standard output: ok"
