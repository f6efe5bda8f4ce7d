# Shared by the end-to-end scripts: a private Xvfb, a temporary home and working directory, the
# program started off the network, and waiting. Every process started here is ended by its PID.

# The program runs in a network namespace of its own with no interface but a downed loopback:
# its hub requests at start fail at once and send nothing anywhere.
unshare -n true || { echo "unshare -n is needed to keep the program off the network"; exit 1; }

WORK="$(mktemp -d)"
PIDS=()
end_started_processes() {
  local p ppid
  for p in "${PIDS[@]}"; do
    # Only a process that is still ours: the number of one that has ended and been waited for
    # may belong to any other process by now.
    [ -r "/proc/$p/stat" ] && read -r _ _ _ ppid _ <"/proc/$p/stat" 2>/dev/null && [ "$ppid" = "$$" ] || continue
    kill "$p" 2>/dev/null || true
  done
}
cleanup() {
  end_started_processes
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb on a display number nobody uses.
start_xvfb() {
  local n display_num=""
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display_num=$n; break; fi
  done
  [ -n "$display_num" ] || { echo "no free X display"; exit 1; }
  Xvfb ":$display_num" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  export DISPLAY=":$display_num"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# The hub folder lies under the temporary home; the program's own files go to $WORK/run.
mkdir "$WORK/run" "$WORK/home"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
unset QT_QPA_PLATFORM

# start_program BIN NAME: starts BIN in $WORK/run, output in $WORK/NAME.stdout/.stderr.
start_program() {
  (cd "$WORK/run" && exec unshare -n "$1" >"$WORK/$2.stdout" 2>"$WORK/$2.stderr") &
  PIDS+=($!)
}

wait_for() { # seconds, command...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}

rows() { sqlite3 "$WORK/run/database/clipboard.db" "SELECT count(*) FROM clipboard" 2>/dev/null || echo 0; }
rows_at_least() { [ "$(rows)" -ge "$1" ]; }
windows_at_least() { [ "$(xdotool search --name '^NORLAK:Snippora$' 2>/dev/null | wc -l)" -ge "$1" ]; }
