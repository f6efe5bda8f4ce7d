#!/usr/bin/env bash
# End to end: the working folder is a small file system (tmpfs) that a filler file makes full.
# Thirty copies of 100 KB each cannot be written (nor journaled); the program reports the
# failure once per episode, keeps running, and stores every text in capture order once the
# filler is deleted. A second episode gives a second line. The log is a file outside the small
# file system mounted over the log's name (the program opens no log through a symbolic link), so
# that each capture can be seen.
set -euo pipefail
BIN="$1"
# A mount namespace of our own, so that the mount goes away with the test whatever happens.
if [ -z "${SNIPPORA_MOUNT_NS:-}" ]; then
  export SNIPPORA_MOUNT_NS=1
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    exec unshare -m --propagation private bash "$0" "$@"
  fi
  echo "skipped: mounting a small file system needs root and a mount namespace (unshare -m) here"
  exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/endings.sh"
mount -t tmpfs -o size=8m snippora-full "$WORK/run" || { echo "skipped: tmpfs cannot be mounted here"; exit 77; }
trap 'status=$?; end_started_processes; umount -l "$LOG" 2>/dev/null || true; umount -l "$WORK/run" || true; cleanup "$status"' EXIT
touch "$WORK/program.log" "$LOG"
mount --bind "$WORK/program.log" "$LOG"
start_xvfb

# copy_big N: copies a text of 100 KB that starts with its number.
copy_big() {
  local file="$WORK/text.$1"
  { printf 'text %02d ' "$1"; head -c 102392 /dev/zero | tr '\0' 'x'; } >"$file"
  xclip -selection clipboard -i "$file"
  wait_capture 10 || { echo "copy $1 was not captured"; exit 1; }
}
fill_disk() { dd if=/dev/zero of="$WORK/run/filler" bs=64k 2>/dev/null || true; }
# expect_big FIRST LAST: the rows are texts FIRST..LAST, in order, each whole.
expect_big() {
  local expected actual
  expected="$(for i in $(seq "$1" "$2"); do printf 'text %02d |102400\n' "$i"; done)"
  actual="$(sqlite3 "$DB" "SELECT substr(text, 1, 8) || '|' || length(text) FROM clipboard ORDER BY rowid")"
  [ "$actual" = "$expected" ] || { printf 'the store holds:\n%s\n' "$actual"; exit 1; }
}

launch full
fill_disk
for i in $(seq 1 30); do copy_big "$i"; done
[ "$(error_lines full)" -eq 1 ] || { echo "expected one error line, got:"; cat "$WORK/full.stdout"; exit 1; }
grep -q '^Database error: .*full' "$WORK/full.stdout" || { echo "the error line does not say the disk is full"; cat "$WORK/full.stdout"; exit 1; }
[ "$(rows)" -eq 0 ] || { echo "rows were written to a full disk"; exit 1; }
running "$PROGRAM_PID" || { echo "the program ended"; exit 1; }

rm "$WORK/run/filler"
wait_for 15 rows_at_least 30 || { echo "only $(rows) of 30 texts stored after the space came back"; exit 1; }
expect_big 1 30

# A second episode: another line, and again nothing lost.
fill_disk
for i in $(seq 31 35); do copy_big "$i"; done
rm "$WORK/run/filler"
wait_for 15 rows_at_least 35 || { echo "only $(rows) of 35 texts stored after the second episode"; exit 1; }
expect_big 1 35
[ "$(error_lines full)" -eq 2 ] || { echo "expected one error line per episode, got:"; cat "$WORK/full.stdout"; exit 1; }
end_program "$PROGRAM_PID"
grep "^Database error: " "$WORK/full.stdout"

# The program ends while the disk is full: the texts copied meanwhile reach the file of pending
# texts all the same (it keeps room for them), the log says they are kept, and the next start,
# once there is room again, stores them.
launch ending
fill_disk
for i in $(seq 36 40); do copy_big "$i"; done
end_program "$PROGRAM_PID"
[ "$(count_in_log '5 captured texts could not be saved to the database before the end; they are kept and will be saved at the next start\.')" -eq 1 ] \
  || { echo "the end does not say the five texts are kept"; cat "$LOG"; exit 1; }
[ "$(count_in_log '.* they are lost\.')" -eq 0 ] || { echo "texts were lost:"; cat "$LOG"; exit 1; }
rm "$WORK/run/filler"
launch after_the_end
wait_for 15 rows_at_least 40 || { echo "only $(rows) of 40 texts stored after the end on a full disk"; exit 1; }
expect_big 1 40
end_program "$PROGRAM_PID"

# A file system that is read-only: no file can hold what is copied now. The end says so, in the
# log and on standard output, rather than calling those texts kept.
mount -o remount,ro "$WORK/run"
launch read_only
copy_big 41
copy_big 42
end_program "$PROGRAM_PID"
lost='2 captured texts could not be saved to the database before the end, and no file could hold them for the next start; they are lost\.'
[ "$(count_in_log "$lost")" -eq 1 ] || { echo "the end does not say that two texts are lost:"; cat "$LOG"; exit 1; }
grep -qE "^$lost\$" "$WORK/read_only.stdout" || { echo "standard output does not say so:"; cat "$WORK/read_only.stdout"; exit 1; }
[ "$(count_in_log '.* they are kept and will be saved at the next start\.')" -eq 1 ] \
  || { echo "texts that no file holds were called kept:"; cat "$LOG"; exit 1; }
mount -o remount,rw "$WORK/run"
echo "full disk: ok"
