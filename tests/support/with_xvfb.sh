#!/usr/bin/env bash
# Runs a test under a private Xvfb on Qt's X11 platform, with a temporary home, and ends the
# server by its PID. Exits 77 (skipped) only when Xvfb cannot start.
#   with_xvfb.sh COMMAND [ARG...]
set -u

command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is not installed"; exit 77; }

WORK="$(mktemp -d)"
XVFB_PID=""
BUS_PID=""
cleanup() {
  local pid
  for pid in "$XVFB_PID" "$BUS_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to fd 3 once it accepts clients. It
# never resets (see tests/e2e/common.sh).
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  grep -q '^[0-9]' "$WORK/display" 2>/dev/null && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^[0-9]' "$WORK/display" 2>/dev/null; then
  echo "SKIP: Xvfb did not start:"
  cat "$WORK/xvfb.log"
  exit 77
fi

mkdir -p "$WORK/home" "$WORK/tmp" "$WORK/runtime"
chmod 700 "$WORK/runtime"

# A session bus of its own, as a desktop session has: without one, a machine with dbus-x11 would
# start one for the test that outlives it.
dbus-daemon --session --nofork --address="unix:path=$WORK/runtime/bus" --print-address=3 \
  3>"$WORK/bus.address" >"$WORK/bus.log" 2>&1 &
BUS_PID=$!
for _ in $(seq 100); do
  [ -s "$WORK/bus.address" ] && break
  sleep 0.1
done
[ -s "$WORK/bus.address" ] || { echo "the session bus did not start:"; cat "$WORK/bus.log"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/runtime/bus"
export DISPLAY=":$(head -n1 "$WORK/display")" QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none
export HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/runtime"
export XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
"$@"
