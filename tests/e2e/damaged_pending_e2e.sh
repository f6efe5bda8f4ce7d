#!/usr/bin/env bash
# End to end: files of pending texts that an ended instance left damaged. One has a damaged length
# field in its middle record; the other is 3 GiB (a record, then a hole). The next start recovers
# every intact text, in order, sets both files aside with one line each on standard output, and
# runs on; it neither drops the records after the damage nor tries to read a file whole.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
start_xvfb

killed_with_pending "pending one" "pending two" "pending three"
damaged="$(pending_files)"
# The second record starts at byte 23, after the first (12 bytes of header, "pending one"); its length
# field (4 bytes after its mark) now claims 1 GiB less one byte.
printf '\xff\xff\xff\x3f' | dd of="$damaged" bs=1 seek=$(( 12 + 11 + 4 )) conv=notrunc status=none

# A newer file of 3 GiB: one record and a hole.
huge="$STORE_DIR/clipboard.db.pending-1-0000dead"
python3 - "$huge" <<'PY'
import struct, sys, zlib
text = "in the huge file".encode()
with open(sys.argv[1], "wb") as f:
    f.write(b"SPJ1" + struct.pack("<II", len(text), zlib.crc32(text)) + text)
    f.truncate(3 << 30)
PY
touch -d '+1 second' "$huge"

launch next
wait_for 20 rows_at_least 4 || { echo "the intact texts were not stored ($(rows) rows)"; cat "$WORK/next.stdout"; exit 1; }
expect_texts "stored before" "pending one" "pending three" "in the huge file"
[ "$(count_in_log 'Recovered 3 captured texts that an earlier run had not saved to the database\.')" -eq 1 ] \
  || { echo "no record of the recovery"; cat "$LOG"; exit 1; }
damage_lines="$(grep -c '^Database error: the file of pending texts .* is damaged at byte' "$WORK/next.stdout" || true)"
[ "$damage_lines" -eq 2 ] || { echo "expected a line for each damaged file:"; cat "$WORK/next.stdout"; exit 1; }
grep -q "is damaged at byte 23; it was kept as .*, and the 2 intact texts in it were recovered" "$WORK/next.stdout" \
  || { echo "the damaged length field is not reported as such:"; cat "$WORK/next.stdout"; exit 1; }
[ ! -e "$damaged" ] && [ ! -e "$huge" ] || { echo "a damaged file was not set aside"; exit 1; }
[ "$(find "$STORE_DIR" -name 'clipboard.db.pending-*.damaged-*' | wc -l)" -eq 2 ] || { echo "expected two files set aside"; exit 1; }

copy "after the recovery"
wait_for 10 rows_at_least 5 || { echo "the next copy was not stored"; exit 1; }
end_program "$PROGRAM_PID"
echo "damaged files of pending texts: ok"
