#!/usr/bin/env bash
# End to end: the store file is deleted while the program runs, and later its whole folder. The
# next copies are stored in a new file with its table, without an error line.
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
end_program "$PROGRAM_PID"
echo "store deleted while running: ok"
