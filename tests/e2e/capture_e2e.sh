#!/usr/bin/env bash
# End to end: the real program under Xvfb with the real X11 clipboard. Copies two texts with
# xclip in a fresh working directory, then finds them in database/clipboard.db and the records
# in norlak-sp.log. Nothing outside its temporary folder is touched.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_xvfb

echo "already there" | xclip -selection clipboard
start_program "$BIN" app
wait_for 30 windows_at_least 1 || { echo "window never appeared"; cat "$WORK/app.stderr"; exit 1; }

printf 'first copy\r\nwith CR LF' | xclip -selection clipboard
wait_for 10 rows_at_least 1 || { echo "first copy not captured"; exit 1; }
printf 'second copy' | xclip -selection clipboard
wait_for 10 rows_at_least 2 || { echo "second copy not captured"; exit 1; }

stored="$(sqlite3 "$WORK/run/database/clipboard.db" "SELECT hex(text) FROM clipboard ORDER BY rowid")"
expected="$(printf 'first copy\r\nwith CR LF' | xxd -p -u | tr -d '\n')
$(printf 'second copy' | xxd -p -u | tr -d '\n')"
if [ "$stored" != "$expected" ]; then
  echo "stored texts differ:"; echo "$stored"; exit 1
fi

log="$WORK/run/norlak-sp.log"
for record in "Setting up UI." "Setting up UI Ribbin." "Database initialized." "Loading text from database." "Text saved to database."; do
  grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3} - INFO - ${record//./\\.}\$" "$log" \
    || { echo "log lacks: $record"; cat "$log"; exit 1; }
done
[ "$(grep -c ' - INFO - Text saved to database\.$' "$log")" -eq 2 ] || { echo "expected two captures in the log"; cat "$log"; exit 1; }
echo "end-to-end capture: ok"
