#!/usr/bin/env bash
# The helper's Windows build end to end under Wine, in a temporary folder:
#   updater_wine_e2e.sh <wine> <updater.exe built with short waits> <marker.exe>
# Exits 77 (skipped) when Wine cannot start here.
set -uo pipefail

WINE="$1"
HELPER="$2"
MARKER="$3"

ROOT="$(mktemp -d /tmp/snippora-wine-test-XXXXXX)"
# The Wine prefix lives on another file system when /dev/shm is one, so that C: and Z: are
# different devices and a move between them has to copy.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export WINEPREFIX="$(mktemp -d /dev/shm/snippora-wine-prefix-XXXXXX)"
else
  export WINEPREFIX="$ROOT/prefix"
fi
source "$(dirname "${BASH_SOURCE[0]}")/../windows/wine_common.sh"

cleanup() {
  stop_wineserver
  rm -rf "$ROOT" "$WINEPREFIX"
}
trap cleanup EXIT

boot_wine

OK_OUT=$'Application restarted successfully.\nUpdate completed successfully.'

# run_case <name>: lays out $CASE/{installed,updates,work}, runs the helper in work/ with
# $INSTALLED and $NEW (Windows paths), leaving its exit code, stdout and stderr in RC, OUT, ERR.
run_helper() {
  (cd "$CASE/work" && "$WINE" "$HELPER" "$@" >"$CASE/out" 2>"$CASE/err")
  RC=$?
  OUT="$(tr -d '\r' <"$CASE/out")"
  ERR="$(tr -d '\r' <"$CASE/err")"
}
new_case() {
  CASE="$ROOT/$1"
  mkdir -p "$CASE/installed" "$CASE/updates" "$CASE/work"
}
wait_started() {
  for _ in $(seq 1 100); do [ -s "$CASE/work/started" ] && return 0; sleep 0.2; done
  return 1
}

# Replacement with backup; the new program starts in the helper's working directory.
new_case replace
echo old >"$CASE/installed/app.exe"
cp "$MARKER" "$CASE/updates/app.exe"
run_helper "$(winpath "$CASE/installed/app.exe")" "$(winpath "$CASE/updates/app.exe")"
wait_started; started=$?
[ "$RC" -eq 0 ] && [ "$OUT" = "$OK_OUT" ] && [ -z "$ERR" ] && [ $started -eq 0 ] \
  && cmp -s "$MARKER" "$CASE/installed/app.exe" && [ "$(cat "$CASE/installed/app.exe.bak")" = old ] \
  && [ ! -e "$CASE/updates/app.exe" ] \
  && [ "$(tr -d '\r' <"$CASE/work/started")" = "$(winpath "$CASE/work")" ]
check "replacement with backup, started in the helper's folder" $? "rc=$RC out=[$OUT] err=[$ERR]"

# An earlier backup is replaced.
new_case backup
echo old >"$CASE/installed/app.exe"
echo older >"$CASE/installed/app.exe.bak"
cp "$MARKER" "$CASE/updates/app.exe"
run_helper "$(winpath "$CASE/installed/app.exe")" "$(winpath "$CASE/updates/app.exe")"
wait_started
[ "$RC" -eq 0 ] && [ "$OUT" = "$OK_OUT" ] && [ "$(cat "$CASE/installed/app.exe.bak")" = old ]
check "an earlier backup is replaced" $? "rc=$RC out=[$OUT] err=[$ERR]"

# Nothing at the installed path: its folders are made.
new_case fresh
cp "$MARKER" "$CASE/updates/app.exe"
run_helper "$(winpath "$CASE/installed/deep/er/app.exe")" "$(winpath "$CASE/updates/app.exe")"
wait_started
[ "$RC" -eq 0 ] && [ "$OUT" = "$OK_OUT" ] && cmp -s "$MARKER" "$CASE/installed/deep/er/app.exe"
check "nothing at the installed path" $? "rc=$RC out=[$OUT] err=[$ERR]"

# A new program that cannot start.
new_case broken
echo old >"$CASE/installed/app.exe"
echo "not a program" >"$CASE/updates/app.exe"
run_helper "$(winpath "$CASE/installed/app.exe")" "$(winpath "$CASE/updates/app.exe")"
# The system's text names the program where it has a place for it ("%1"), never the place itself.
[ "$RC" -eq 0 ] && [[ "$OUT" == "Failed to restart the application: "?*$'\n'"Update completed successfully." ]] \
  && [[ "$OUT" != *"%1"* ]] && [[ "$OUT" == *"app.exe"* ]] && [ "$(cat "$CASE/installed/app.exe")" = "not a program" ]
check "the new program cannot start" $? "rc=$RC out=[$OUT] err=[$ERR]"

# The second move fails: the backup is put back.
new_case restore
echo old >"$CASE/installed/app.exe"
run_helper "$(winpath "$CASE/installed/app.exe")" "$(winpath "$CASE/updates/missing.exe")"
[ "$RC" -eq 1 ] && [ -z "$OUT" ] && [[ "$ERR" == *"was put back"* ]] \
  && [ "$(cat "$CASE/installed/app.exe")" = old ] && [ ! -e "$CASE/installed/app.exe.bak" ]
check "second move fails: the backup is put back" $? "rc=$RC out=[$OUT] err=[$ERR]"

# Across drives: from Z: to C: (the prefix's drive_c).
new_case drives
cp "$MARKER" "$CASE/updates/app.exe"
mkdir -p "$WINEPREFIX/drive_c/Programs/NORLAK"
echo old >"$WINEPREFIX/drive_c/Programs/NORLAK/app.exe"
run_helper 'C:\Programs\NORLAK\app.exe' "$(winpath "$CASE/updates/app.exe")"
wait_started
[ "$RC" -eq 0 ] && [ "$OUT" = "$OK_OUT" ] && cmp -s "$MARKER" "$WINEPREFIX/drive_c/Programs/NORLAK/app.exe" \
  && [ ! -e "$CASE/updates/app.exe" ]
check "move across drives" $? "rc=$RC out=[$OUT] err=[$ERR]"

# Fewer than two arguments.
new_case usage
run_helper 'C:\only-one.exe'
[ "$RC" -eq 2 ] && [ -z "$OUT" ] && [[ "$ERR" == "usage: updater"* ]]
check "fewer than two arguments" $? "rc=$RC out=[$OUT] err=[$ERR]"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
