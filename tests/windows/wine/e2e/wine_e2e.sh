# Shared by the Windows end-to-end scripts: the installed Windows program (the folder a user gets,
# laid out by `cmake --install`) under Wine, in a prefix of the test's own on a private Xvfb, off
# the network (tests/e2e/common.sh: the whole script runs in a network namespace of its own).
# The caller sets WINE (Wine's loader) and INSTALL (the installed folder) before sourcing this.
# Every process started here is ended by its PID, and the prefix's wineserver with `wineserver -k`.
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2e/common.sh"

[ -x "$WINE" ] || { echo "SKIP: Wine is not installed here"; exit 77; }
WINESERVER="$(dirname "$WINE")/wineserver"
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Only the installed folder: the program must find every DLL and plugin it needs there.
unset WINEPATH
# The same Windows locale whatever the machine's: the Western code page (1252), and file names in
# UTF-8 on the Unix side (C.UTF-8 is a locale every system has).
export LC_ALL=C.UTF-8
unset LANGUAGE
end_wine() { "$WINESERVER" -k >/dev/null 2>&1 || true; }
trap 'status=$?; end_wine; cleanup "$status"' EXIT

start_xvfb
# A prefix of its own, made on this display; its server stays until the script ends.
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p >/dev/null 2>&1 </dev/null
"$WINE" wineboot -i >"$WORK/wineboot.log" 2>&1 || { echo "SKIP: Wine cannot make a prefix here:"; cat "$WORK/wineboot.log"; exit 77; }
DRIVE_C="$WINEPREFIX/drive_c"

# The Windows form of a path on the Unix side (Wine's Z: drive is /).
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

# start_windows_program NAME EXE [ARG...]: starts EXE under Wine in $WORK/run; output in
# $WORK/NAME.stdout/.stderr. The PID is Wine's loader, which is the Windows process on the Unix side.
start_windows_program() {
  local name="$1"; shift
  (cd "$WORK/run" && exec "$WINE" "$@" >"$WORK/$name.stdout" 2>"$WORK/$name.stderr") &
  PIDS+=($!)
  LAST_PID=$!
}
# run_windows_program EXE [ARG...]: runs a Windows program to its end; its output on ours.
run_windows_program() { (cd "$WORK/run" && "$WINE" "$@"); }

# The program's main window is shown (Wine maps each top-level Windows window to an X window with
# its title).
main_window_shown() { xdotool search --onlyvisible --name '^NORLAK:Snippora$' >/dev/null 2>&1; }
main_window_gone() { ! main_window_shown; }

texts() { sqlite3 "$WORK/run/database/clipboard.db" "SELECT hex(text) FROM clipboard ORDER BY rowid" 2>/dev/null; }
hex_of() { printf '%s' "$1" | xxd -p -u | tr -d '\n'; }

# What the standard error of the Windows programs held, when the script fails; Wine's own
# messages are off (WINEDEBUG).
passed=0
failed=0
check() { # name, condition result (0 = true), detail
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "PASS   : $1"
  else failed=$((failed + 1)); echo "FAIL!  : $1 -- $3"; fi
}
# finish: the script's result from the checks.
finish() {
  echo "Totals: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
