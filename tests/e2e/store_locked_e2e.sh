#!/usr/bin/env bash
# End to end: another process holds the store's lock (sqlite3, BEGIN EXCLUSIVE) for about ten
# seconds while six texts are copied. The program reports the failure once ("Database error:"
# on standard output), keeps the texts, and stores all six in capture order within a few seconds
# of the lock's release (its retries back off to at most 2 s).
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

launch locked
copy "stored before"
wait_for 10 rows_at_least 1 || { echo "the first copy was not stored"; exit 1; }
hold_store_lock
locked_at=$(date +%s)
texts=("stored before")
for i in 1 2 3 4 5 6; do
  copy "copy $i while locked"
  texts+=("copy $i while locked")
  sleep 0.5
done
left=$(( 10 - ($(date +%s) - locked_at) ))
[ "$left" -le 0 ] || sleep "$left"
[ "$(pending_records)" -eq 6 ] || { echo "expected six pending texts, found $(pending_records)"; exit 1; }
release_store_lock
released_at=$(date +%s%N)
wait_for 8 rows_at_least 7 || { echo "only $(rows) rows 8 s after the lock was let go"; exit 1; }
echo "all six stored $(( ($(date +%s%N) - released_at) / 1000000 )) ms after the lock was let go"
expect_texts "${texts[@]}"

errors="$(grep '^Database error: ' "$WORK/locked.stdout" || true)"
[ "$(error_lines locked)" -eq 1 ] || { echo "expected one error line, got:"; echo "$errors"; exit 1; }
case "$errors" in *locked*) ;; *) echo "the error line does not say the store is locked: $errors"; exit 1 ;; esac
running "$PROGRAM_PID" || { echo "the program ended"; exit 1; }
end_program "$PROGRAM_PID"
echo "store locked for 10 s: ok"
