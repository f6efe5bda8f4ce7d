#!/usr/bin/env bash
# The cross-built Windows programs (tests/windows/cross) under Wine, in a temporary prefix:
#   windows_wine_checks.sh <wine> <folder of the cross-built programs>
# Exits 77 (skipped) when Wine cannot start here.
set -uo pipefail

WINE="$1"
BIN="$2"

ROOT="$(mktemp -d /tmp/snippora-wine-checks-XXXXXX)"
export WINEPREFIX="$ROOT/prefix"
source "$(dirname "${BASH_SOURCE[0]}")/wine_common.sh"
unset LANG LANGUAGE LC_ALL

cleanup() {
  stop_wineserver
  rm -rf "$ROOT"
}
trap cleanup EXIT

boot_wine LC_ALL=C.UTF-8

# run <out> <err> <program> <argument>...: Wine's standard output and error in files, CR removed;
# Wine runs in the locale $RUN_LOCALE when that is set.
RUN_LOCALE=""
run() {
  local out="$1" err="$2"; shift 2
  env ${RUN_LOCALE:+LC_ALL="$RUN_LOCALE"} "$WINE" "$@" >"$ROOT/raw.out" 2>"$ROOT/raw.err"
  RC=$?
  tr -d '\r' <"$ROOT/raw.out" >"$out"
  tr -d '\r' <"$ROOT/raw.err" >"$err"
}

# The system encoding's table under two ANSI code pages. Wine takes the code page from the
# locale of the environment (no generated locale needed); the table's program first checks that
# GetACP() is the one named, so each run proves its code page.
for run_case in "en_US.UTF-8 1252" "ru_RU.UTF-8 1251"; do
  read -r RUN_LOCALE page <<<"$run_case"
  stop_wineserver
  run "$ROOT/enc.out" "$ROOT/enc.err" "$BIN/test_system_encoding.exe" "$page"
  sed 's/^/    /' "$ROOT/enc.out" "$ROOT/enc.err"
  check "system encoding table under code page $page" "$RC" "exit code $RC"
done
RUN_LOCALE=""
stop_wineserver

# A GUI program's C runtime takes the standard handles it inherits: a redirected standard output
# receives its lines although it has no console.
run "$ROOT/gui.out" "$ROOT/gui.err" "$BIN/gui-standin.exe" print "a line from a GUI program"
[ "$RC" -eq 0 ] && [ "$(cat "$ROOT/gui.out")" = "a line from a GUI program" ]
check "GUI program: standard output reaches a redirection" $? "rc=$RC out=[$(cat "$ROOT/gui.out")]"

# The helper started as the GUI program starts it writes into the GUI program's redirection.
HELPER="$(winpath "$BIN/snippora-updater.exe")"
CHILD="$(winpath "$BIN/console-standin.exe")"
run "$ROOT/start.out" "$ROOT/start.err" "$BIN/gui-standin.exe" start "$CHILD" print "a line from the child"
[ "$RC" -eq 0 ] && [ "$(cat "$ROOT/start.out")" = "a line from the child" ]
check "started console program: its standard output reaches the redirection" $? \
  "rc=$RC out=[$(cat "$ROOT/start.out")]"
run "$ROOT/helper.out" "$ROOT/helper.err" "$BIN/gui-standin.exe" start "$HELPER"
[ "$RC" -eq 2 ] && [[ "$(cat "$ROOT/helper.err")" == "usage: updater"* ]]
check "started update helper: its standard error reaches the redirection" $? \
  "rc=$RC err=[$(cat "$ROOT/helper.err")]"

# For comparison only (not counted): CREATE_NO_WINDOW alone gives the child a console of its own.
run "$ROOT/nowin.out" "$ROOT/nowin.err" "$BIN/gui-standin.exe" start-no-window "$CHILD" print "a line from the child"
echo "note   : with CREATE_NO_WINDOW alone the child's line reached the redirection: $([ -s "$ROOT/nowin.out" ] && echo yes || echo no)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
