# Shared by the end-to-end scripts about endings and failed writes; sourced after common.sh.
# Copies that wait for their capture, the store's lock held by another process, the program's
# end. The waits that look every few milliseconds use shell built-ins only: a process per look
# would start thousands of processes a minute, and process numbers would soon come round again.

# A step that fails under `set -e` says where, rather than ending the script without a word.
trap 'echo "stopped at ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND" >&2' ERR

DB="$WORK/run/database/clipboard.db"
LOG="$WORK/run/norlak-sp.log"
STORE_DIR="$WORK/run/database"

# nap [SECONDS]: a pause (5 ms unless said) without a process: a read with a time-out on a FIFO
# that nobody writes to.
mkfifo "$WORK/nap"
exec 9<>"$WORK/nap"
nap() { read -r -t "${1:-0.005}" -u 9 _ || true; }
now_us() { NOW_US=${EPOCHREALTIME//[!0-9]/}; }

# poll SECONDS COMMAND...: like wait_for, but looks every 5 ms.
poll() {
  now_us
  local until=$((NOW_US + $1 * 1000000))
  shift
  until "$@"; do
    now_us
    ((NOW_US < until)) || return 1
    nap
  done
}

# follow_log: from now on, wait_capture reads the log's new records as they come (launch calls
# it; so must a script that starts the program itself, once its window is there).
follow_log() {
  local line=""
  exec 8<"$LOG"
  while IFS= read -r line <&8; do :; done
  FOLLOWED="$line"
}
# wait_capture SECONDS: until the next "Text saved to database." record (ending in $LOG_LINE_END,
# which a sourcing script sets where records end in CR LF).
wait_capture() {
  local line
  now_us
  local until=$((NOW_US + $1 * 1000000))
  for (( ; ; )); do
    if IFS= read -r line <&8; then
      line="$FOLLOWED$line"
      FOLLOWED=""
      [[ "$line" == *" - INFO - Text saved to database.${LOG_LINE_END:-}" ]] && return 0
    else
      FOLLOWED="$FOLLOWED$line" # a record not written to its end yet
      now_us
      ((NOW_US < until)) || return 1
      nap
    fi
  done
}

# copy TEXT: puts TEXT on the clipboard and returns as soon as the program has logged its capture.
copy() {
  printf '%s' "$1" | xclip -selection clipboard
  wait_capture 10 || { echo "the copy of '${1:0:40}' was not captured"; exit 1; }
}

count_in_log() { # pattern (a full record's message, as an extended regular expression)
  local n
  n="$(grep -cE " - INFO - $1\$" "$LOG" 2>/dev/null)" || true
  echo "${n:-0}"
}

# The stored texts in rowid order; with WITHOUT_EMPTY=1, the empty ones are left out.
stored_texts() {
  local filter=""
  [ "${WITHOUT_EMPTY:-0}" = 1 ] && filter="WHERE text <> ''"
  sqlite3 "$DB" "SELECT text FROM clipboard $filter ORDER BY rowid"
}
# expect_texts TEXT...: the store holds exactly these texts, in this order (see stored_texts).
expect_texts() {
  local expected actual
  expected="$(printf '%s\n' "$@")"
  actual="$(stored_texts 2>&1)" || true
  [ "$actual" = "$expected" ] || { printf 'the store holds:\n%s\nexpected:\n%s\n' "$actual" "$expected"; exit 1; }
}
error_lines() { grep -c '^Database error: ' "$WORK/$1.stdout" || true; }
pending_files() { find "$STORE_DIR" -maxdepth 1 -name 'clipboard.db.pending-*' ! -name '*.damaged-*' | sort; }
# The records of texts not stored yet in the files of pending texts.
pending_records() {
  local files
  files="$(pending_files)"
  [ -n "$files" ] || { echo 0; return; }
  # shellcheck disable=SC2086
  cat $files | { grep -ao 'SPJ1' || true; } | wc -l
}

# Another process (the sqlite3 command) holds the store's exclusive lock, as another instance
# would mid-write, until release_store_lock.
store_locked() { ! sqlite3 "$DB" "SELECT count(*) FROM sqlite_master" >/dev/null 2>&1; }
hold_store_lock() {
  # The commands come through a pipe that only the holder keeps open (a FIFO opened here would
  # be inherited by the xclip processes, and the lock never let go): the lock goes when it ends.
  rm -f "$WORK/lock.holder"
  ( echo "$BASHPID" >"$WORK/lock.holder"; printf '.timeout 10000\nBEGIN EXCLUSIVE;\n'; exec sleep 3600 ) \
    | sqlite3 "$DB" >"$WORK/lock.out" 2>&1 &
  LOCK_PID=$!
  PIDS+=("$LOCK_PID")
  wait_for 10 test -s "$WORK/lock.holder" || { echo "the lock's holder did not start"; exit 1; }
  LOCK_HOLDER="$(cat "$WORK/lock.holder")"
  PIDS+=("$LOCK_HOLDER")
  wait_for 10 store_locked || { echo "the store's lock was not taken"; exit 1; }
}
release_store_lock() {
  kill "$LOCK_HOLDER"
  wait "$LOCK_PID" 2>/dev/null || true
}

# running PID: a process started by this script that has not ended. (One that ended stays a
# zombie until it is waited for; once it is, its number may be given to another process.)
running() {
  local state ppid
  [ -r "/proc/$1/stat" ] || return 1
  read -r _ _ state ppid _ <"/proc/$1/stat" 2>/dev/null || return 1
  [ "$state" != Z ] && [ "$ppid" = "$$" ]
}
# wait_exit PID SECONDS: waits for the program to end; its exit status goes to EXIT_STATUS.
wait_exit() {
  poll "$2" eval "! running $1" || return 1
  EXIT_STATUS=0
  wait "$1" || EXIT_STATUS=$?
}

# launch NAME: starts the program in $WORK/run (output in $WORK/NAME.stdout/.stderr), waits for
# its window and follows its log; its PID goes to PROGRAM_PID.
launch() {
  start_program "$BIN" "$1"
  PROGRAM_PID=$!
  wait_for 30 windows_at_least 1 || { echo "$1: the window never appeared"; cat "$WORK/$1.stderr"; exit 1; }
  follow_log
}

# end_program PID: SIGTERM, then the status 0 of an orderly end within 15 seconds.
end_program() {
  running "$1" || { echo "the program had ended before it was asked to"; exit 1; }
  kill -TERM "$1"
  wait_exit "$1" 15 || { echo "the program did not end within 15 s of SIGTERM"; exit 1; }
  [ "$EXIT_STATUS" -eq 0 ] || { echo "the program ended with status $EXIT_STATUS"; exit 1; }
}

# killed_with_pending TEXT...: an instance stores "stored before", then copies the TEXTs while
# another process holds the store's lock, and is killed (SIGKILL) with them in its file of
# pending texts; the lock goes afterwards.
killed_with_pending() {
  launch killed
  copy "stored before"
  wait_for 10 rows_at_least 1 || { echo "the first copy was not stored"; exit 1; }
  hold_store_lock
  local text
  for text in "$@"; do copy "$text"; done
  kill -KILL "$PROGRAM_PID"
  wait_exit "$PROGRAM_PID" 10 || { echo "the program survived SIGKILL"; exit 1; }
  release_store_lock
  [ "$(pending_records)" -eq $# ] || { echo "expected $# pending texts, found $(pending_records)"; exit 1; }
}
