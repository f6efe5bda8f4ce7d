#!/usr/bin/env bash
# End to end: the real program under Xvfb with the real X11 clipboard. Copies two texts with
# xclip in a fresh working directory, then finds them in database/clipboard.db and the records
# in norlak-sp.log. Nothing outside its temporary folder is touched.
set -euo pipefail
BIN="$1"
# The program runs in a network namespace of its own with no interface but a downed loopback:
# its hub requests at start fail at once and send nothing anywhere.
unshare -n true || { echo "unshare -n is needed to keep the program off the network"; exit 1; }
WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display number nobody uses.
DISPLAY_NUM=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUM=$n; break; fi
done
[ -n "$DISPLAY_NUM" ] || { echo "no free X display"; exit 1; }
Xvfb ":$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

mkdir "$WORK/run" "$WORK/home"
# The hub folder lies under the (temporary) home; the address is unreachable here.
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
unset QT_QPA_PLATFORM
echo "already there" | xclip -selection clipboard
(cd "$WORK/run" && exec unshare -n "$BIN" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
APP_PID=$!

wait_for() { # seconds, command...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
window_up() { xdotool search --name '^NORLAK:Snippora$' >/dev/null 2>&1; }
wait_for 30 window_up || { echo "window never appeared"; cat "$WORK/stderr.txt"; exit 1; }

rows() { sqlite3 "$WORK/run/database/clipboard.db" "SELECT count(*) FROM clipboard" 2>/dev/null || echo 0; }
rows_at_least() { [ "$(rows)" -ge "$1" ]; }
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
[ ! -s "$WORK/stderr.txt" ] || { echo "program wrote to standard error:"; cat "$WORK/stderr.txt"; }
echo "end-to-end capture: ok"
