#!/usr/bin/env bash
# End to end: the program is killed (SIGKILL, nothing runs at its end) right after it logged
# the capture of texts that wait for the store (another process holds its lock). The next start
# takes over the dead instance's file of pending texts, stores the texts first and in order,
# logs the recovery, and leaves no file of pending texts behind once it ends.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

killed_with_pending "pending one" $'pending two\r\nwith a line break' "pending three"
dead_file="$(pending_files)"

launch next
wait_for 10 rows_at_least 4 || { echo "the texts of the killed instance were not stored ($(rows) rows)"; exit 1; }
expect_texts "stored before" "pending one" $'pending two\r\nwith a line break' "pending three"
[ "$(count_in_log 'Recovered 3 captured texts that an earlier run had not saved to the database\.')" -eq 1 ] \
  || { echo "no record of the recovery"; cat "$LOG"; exit 1; }
[ ! -e "$dead_file" ] || { echo "the killed instance's file is still there"; exit 1; }
[ "$(pending_records)" -eq 0 ] || { echo "texts remain in a file of pending texts"; exit 1; }

# Captures go on after the recovered texts.
copy "after the recovery"
wait_for 10 rows_at_least 5 || { echo "the next copy was not stored"; exit 1; }
expect_texts "stored before" "pending one" $'pending two\r\nwith a line break' "pending three" "after the recovery"
end_program "$PROGRAM_PID"
[ -z "$(pending_files)" ] || { echo "files of pending texts remain: $(pending_files)"; exit 1; }
echo "recovery after SIGKILL: ok"
