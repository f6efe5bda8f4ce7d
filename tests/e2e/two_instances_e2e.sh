#!/usr/bin/env bash
# End to end: two instances of the real program in one working directory, under Xvfb with the
# real X11 clipboard. Every copied text must be stored once by each instance, and no row may be
# lost while both write to the same store.
set -euo pipefail
BIN="$1"
# The program runs in a network namespace of its own with no interface but a downed loopback:
# its hub requests at start fail at once and send nothing anywhere.
unshare -n true || { echo "unshare -n is needed to keep the program off the network"; exit 1; }
COPIES="${2:-20}"
WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

DISPLAY_NUM=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUM=$n; break; fi
done
[ -n "$DISPLAY_NUM" ] || { echo "no free X display"; exit 1; }
Xvfb ":$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

mkdir "$WORK/run" "$WORK/home"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
unset QT_QPA_PLATFORM
for i in 1 2; do
  (cd "$WORK/run" && exec unshare -n "$BIN" >"$WORK/stdout$i.txt" 2>"$WORK/stderr$i.txt") &
  PIDS+=($!)
done

wait_for() {
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
two_windows() { [ "$(xdotool search --name '^NORLAK:Snippora$' 2>/dev/null | wc -l)" -ge 2 ]; }
wait_for 30 two_windows || { echo "two windows never appeared"; exit 1; }

rows() { sqlite3 "$WORK/run/database/clipboard.db" "SELECT count(*) FROM clipboard" 2>/dev/null || echo 0; }
rows_at_least() { [ "$(rows)" -ge "$1" ]; }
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
if grep -h "Database error" "$WORK"/stdout*.txt; then echo "an instance failed to write"; exit 1; fi
[ "$(grep -c ' - INFO - Text saved to database\.$' "$WORK/run/norlak-sp.log")" -eq $(( 2 * COPIES )) ] \
  || { echo "the shared log lacks records"; exit 1; }
echo "two instances: ok"
