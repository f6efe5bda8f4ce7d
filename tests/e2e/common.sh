# Shared by the end-to-end scripts: a private Xvfb, a temporary home and working directory, the
# program started off the network, and waiting. Every process started here is ended by its PID.

# The whole test runs in a network namespace of its own with no interface but a downed loopback:
# the program's hub requests at start fail at once and send nothing anywhere. It also keeps the X
# server, the tools and the program together: X clients reach a server through its abstract
# socket first, and abstract sockets belong to a network namespace. In the machine's own, an X
# server of another test, or of another root on the same machine, can hold the same display
# number, and the tools would talk to it while a program in a namespace of its own could not
# reach ours (Qt then aborts at start).
if [ -z "${SNIPPORA_E2E_NAMESPACE:-}" ]; then
  unshare -n true || { echo "unshare -n is needed to keep the program off the network"; exit 1; }
  export SNIPPORA_E2E_NAMESPACE=1
  exec unshare -n bash "$0" "$@"
fi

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
# What a failed run leaves to go on: the programs' standard error, and where one of them died of a
# fault, its stack (the test build reports it) with the program's own frames resolved.
report_programs() {
  local err line module offset
  for err in "$WORK"/*.stderr; do
    [ -s "$err" ] || continue
    echo "---- ${err##*/}"
    while IFS= read -r line; do
      echo "$line" | c++filt
      if [[ "$line" =~ ^(/[^\(]+)\(\+(0x[0-9a-f]+)\) ]]; then
        module="${BASH_REMATCH[1]}" offset="${BASH_REMATCH[2]}"
        echo "      $(addr2line -f -C -p -e "$module" "$offset" 2>/dev/null)"
      fi
    done <"$err"
  done
}
# cleanup [STATUS]: the script's exit status, when something ran before it in the trap.
cleanup() {
  local status=${1:-$?}
  end_started_processes
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || report_programs
  rm -rf "$WORK"
}
trap cleanup EXIT

# A private Xvfb: the server picks a free display number itself and writes it to a file once it
# accepts clients. Each call starts another server (a script that lost one starts the next). It
# never resets: by default an X server resets when its last client leaves (the probe below, or a
# program that ended), and a client that connects during the reset waits forever for an answer.
start_xvfb() {
  local number_file="$WORK/xvfb.$RANDOM.display" pid
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$number_file" >>"$WORK/xvfb.log" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  for _ in $(seq 100); do
    grep -q '^[0-9]' "$number_file" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^[0-9]' "$number_file" 2>/dev/null || { echo "Xvfb did not start:"; cat "$WORK/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n 1 "$number_file")"
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer"; exit 1; }
}

# A session bus of its own, as a desktop session has: without one, a machine with dbus-x11 would
# start one for the program and leave its files in the home folder. It listens on a file, since
# the program runs in a network namespace of its own, where abstract sockets of others are not
# seen.
start_session_bus() {
  dbus-daemon --session --nofork --address="unix:path=$WORK/session-bus" --print-address=3 \
    3>"$WORK/session-bus.address" >"$WORK/session-bus.log" 2>&1 &
  PIDS+=($!)
  wait_for 10 test -s "$WORK/session-bus.address" || { echo "the session bus did not start:"; cat "$WORK/session-bus.log"; exit 1; }
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/session-bus"
}

# The hub folder lies under the temporary home; the program's own files go to $WORK/run.
mkdir "$WORK/run" "$WORK/home" "$WORK/runtime"
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_RUNTIME_DIR="$WORK/runtime"
unset QT_QPA_PLATFORM

wait_for() { # seconds, command...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}

start_session_bus

# start_program BIN NAME: starts BIN in $WORK/run, output in $WORK/NAME.stdout/.stderr.
start_program() {
  (cd "$WORK/run" && exec "$1" >"$WORK/$2.stdout" 2>"$WORK/$2.stderr") &
  PIDS+=($!)
}

# wait_idle PID SECONDS: until the program used no processor time for 0.3 s, that is, it finished
# what it was doing (a search, a redraw) and waits for the next event.
wait_idle() {
  local pid="$1" limit=$(( $2 * 10 )) last="" now same=0
  for _ in $(seq "$limit"); do
    now="$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null)" || return 1
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -lt 3 ] || return 0
    else
      same=0
    fi
    last="$now"
    sleep 0.1
  done
  return 1
}
# A window of that exact title is shown; the window has the keyboard focus.
window_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

rows() { sqlite3 "$WORK/run/database/clipboard.db" "SELECT count(*) FROM clipboard" 2>/dev/null || echo 0; }
rows_at_least() { [ "$(rows)" -ge "$1" ]; }
windows_at_least() { [ "$(xdotool search --name '^NORLAK:Snippora$' 2>/dev/null | wc -l)" -ge "$1" ]; }
