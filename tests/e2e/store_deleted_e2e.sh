#!/usr/bin/env bash
# End to end: the store file is deleted while the program runs, and later its whole folder. The
# next copies are stored in a new file with its table, without an error line. Last, the folder
# goes again, and another program makes the store anew and holds its lock while a text is copied:
# the text waits in a new file of pending texts, so that a kill then loses nothing.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

table_sql() { sqlite3 "$DB" "SELECT sql FROM sqlite_master WHERE name = 'clipboard'"; }

launch deleted
copy "in the first file"
wait_for 10 rows_at_least 1 || { echo "the first copy was not stored"; exit 1; }
rm "$DB"
copy "in a new file"
copy "also in the new file"
wait_for 10 rows_at_least 2 || { echo "nothing stored after the file was deleted"; exit 1; }
expect_texts "in a new file" "also in the new file"
[ "$(table_sql)" = "CREATE TABLE clipboard (text TEXT)" ] || { echo "the new file's table: $(table_sql)"; exit 1; }

rm -r "$STORE_DIR"
copy "in a new folder"
wait_for 10 rows_at_least 1 || { echo "nothing stored after the folder was deleted"; exit 1; }
expect_texts "in a new folder"
[ "$(table_sql)" = "CREATE TABLE clipboard (text TEXT)" ] || { echo "the new file's table: $(table_sql)"; exit 1; }

[ "$(error_lines deleted)" -eq 0 ] || { echo "error lines:"; cat "$WORK/deleted.stdout"; exit 1; }

rm -r "$STORE_DIR"
mkdir "$STORE_DIR"
sqlite3 "$DB" "CREATE TABLE clipboard (text TEXT)"
hold_store_lock
copy "waiting behind the lock"
[ "$(pending_records)" -eq 1 ] || { echo "the waiting text is in no file of pending texts"; exit 1; }
kill -KILL "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 10 || { echo "the program survived SIGKILL"; exit 1; }
release_store_lock
launch next
wait_for 10 rows_at_least 1 || { echo "the waiting text was lost with the deleted folder"; exit 1; }
expect_texts "waiting behind the lock"
end_program "$PROGRAM_PID"
echo "store deleted while running: ok"
