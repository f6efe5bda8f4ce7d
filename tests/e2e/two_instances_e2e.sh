#!/usr/bin/env bash
# End to end: two instances of the real program in one working directory, under Xvfb with the
# real X11 clipboard. Every copied text must be stored once by each instance, and no row may be
# lost while both write to the same store.
set -euo pipefail
BIN="$1"
COPIES="${2:-20}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_xvfb

start_program "$BIN" first
start_program "$BIN" second
wait_for 30 windows_at_least 2 || { echo "two windows never appeared"; exit 1; }

for i in $(seq "$COPIES"); do
  printf 'copy number %s' "$i" | xclip -selection clipboard
  wait_for 10 rows_at_least $(( 2 * i )) || { echo "copy $i was not stored by both instances ($(rows) rows)"; exit 1; }
done
sleep 0.5

bad="$(sqlite3 "$WORK/run/database/clipboard.db" \
  "SELECT text, count(*) FROM clipboard GROUP BY text HAVING count(*) <> 2")"
total="$(rows)"
if [ -n "$bad" ] || [ "$total" -ne $(( 2 * COPIES )) ]; then
  echo "expected every text twice and $(( 2 * COPIES )) rows, got $total rows; off: $bad"; exit 1
fi
if grep -h "Database error" "$WORK"/*.stdout; then echo "an instance failed to write"; exit 1; fi
[ "$(grep -c ' - INFO - Text saved to database\.$' "$WORK/run/norlak-sp.log")" -eq $(( 2 * COPIES )) ] \
  || { echo "the shared log lacks records"; exit 1; }
echo "two instances: ok"
