# shellcheck shell=bash
# The helpers of the Linux scripts about endings (tests/e2e/endings.sh: waits without processes,
# the files of pending texts, the store's lock held by another process, the program's end), for
# the Windows program under Wine; sourced after wine_e2e.sh.
#
# The store's lock: the `sqlite3` tool on this side holds it, and the Windows program sees it.
# wineserver keeps every LockFileEx range of a Windows process also as a POSIX (fcntl) lock on the
# Unix file, and refuses a Windows lock that such a lock of another Unix process overlaps; SQLite's
# Windows and Unix builds lock the same bytes of the file (the pending byte at 1 GiB, the reserved
# byte after it, the shared range after that). So `BEGIN EXCLUSIVE` here leaves the program's
# writes busy, and its texts pending, until it is let go.
# The program's log records end in CR LF.
LOG_LINE_END=$'\r'
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2e/endings.sh"
# Here a failed check is counted (check), not the end of the script.
trap - ERR

count_in_log() { # pattern (a full record's message, as an extended regular expression)
  local n
  n="$(grep -cE " - INFO - $1"$'\r$' "$LOG" 2>/dev/null)" || true
  echo "${n:-0}"
}

# A step the checks after it rely on failed: the script ends here, failed.
setup_failed() {
  echo "FAIL!  : $1"
  finish
  exit 1
}

# launch_windows NAME: starts the installed program in $WORK/run, waits for its window and
# follows its log; the wine loader's PID (the Windows process on this side) goes to PROGRAM_PID.
launch_windows() {
  start_windows_program "$1" "$INSTALL/snippora.exe"
  PROGRAM_PID=$LAST_PID
  wait_for 60 main_window_shown || setup_failed "$1: the window never appeared; stderr: $(cat "$WORK/$1.stderr")"
  follow_log
}

# fresh_folder: an empty working folder for the next case (the prefix stays).
fresh_folder() {
  exec 8<&-
  rm -rf "$WORK/run"
  mkdir "$WORK/run"
}

# with_pending NAME TEXT...: an instance stores "stored before", then the TEXTs are copied while
# another process holds the store's lock: they are captured and wait in its file of pending texts.
with_pending() {
  local name="$1" text
  shift
  launch_windows "$name"
  copy "stored before"
  wait_for 10 rows_at_least 1 || setup_failed "$name: the first copy was not stored"
  hold_store_lock
  for text in "$@"; do copy "$text"; done
  [ "$(pending_records)" -eq $# ] || setup_failed "$name: expected $# pending texts, found $(pending_records)"
}

# The Windows process number of the running snippora.exe (Wine's wmic writes UTF-16).
windows_pid() {
  run_windows_program wmic process get name,processid 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | tr -d '\r' \
    | awk 'tolower($1) == "snippora.exe" {print $2}'
}

# same_texts TEXT...: the store holds exactly these texts in this order (else says what it holds).
same_texts() {
  local expected actual
  expected="$(printf '%s\n' "$@")"
  actual="$(stored_texts 2>&1)" || true
  [ "$actual" = "$expected" ] && return 0
  printf 'the store holds:\n%s\n' "$actual" | sed 's/^/         /'
  return 1
}
