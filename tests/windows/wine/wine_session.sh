#!/usr/bin/env bash
# The display and Wine prefix that the build's Windows tests share, as a ctest fixture.
#   wine_session.sh WINE-ENV start   a private Xvfb (Wine's window driver needs a display even for
#                                    programs on Qt's offscreen platform: without one, no window
#                                    can be made, not even the hidden one Qt's event loop uses),
#                                    a fresh prefix on it, and a wineserver that stays until `end`
#   wine_session.sh WINE-ENV end     ends that server and the display, by their PIDs
# A prefix or display of an earlier run is not carried into this one.
set -euo pipefail
# shellcheck source=/dev/null
. "$1"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix is made in a locale every system has (each test sets its own, in tests/CMakeLists.txt).
export LC_ALL=C.UTF-8
session="$WINE_SESSION"
wineserver="$(dirname "$WINE")/wineserver"

stop() {
  if [ -f "$session/display" ]; then
    DISPLAY=":$(head -n1 "$session/display")" "$wineserver" -k >/dev/null 2>&1 || true
  fi
  if [ -f "$session/xvfb.pid" ]; then
    kill "$(cat "$session/xvfb.pid")" 2>/dev/null || true
  fi
  rm -f "$session/display" "$session/xvfb.pid"
}

case "$2" in
  start)
    if [ ! -x "$WINE" ]; then
      echo "Wine is not installed here" >&2
      exit 77
    fi
    command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed here" >&2; exit 77; }
    stop
    rm -rf "$WINEPREFIX"
    mkdir -p "$session"
    # Its own session: ctest waits for what holds the test's output, and the server outlives the test.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$session/display.new" \
      >"$session/xvfb.log" 2>&1 </dev/null &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
      grep -q '^[0-9]' "$session/display.new" 2>/dev/null && break
      sleep 0.1
    done
    grep -q '^[0-9]' "$session/display.new" || { echo "Xvfb did not start:"; cat "$session/xvfb.log"; exit 1; }
    mv "$session/display.new" "$session/display"
    export DISPLAY=":$(head -n1 "$session/display")"
    mkdir -p "$WINEPREFIX"
    # The server stays for the whole run (it goes into the background itself).
    setsid "$wineserver" -p >"$session/wineserver.log" 2>&1 </dev/null
    "$WINE" wineboot -i >"$session/wineboot.log" 2>&1 || { cat "$session/wineboot.log"; exit 1; }
    echo "Wine prefix $WINEPREFIX on display $DISPLAY"
    ;;
  end)
    stop
    ;;
esac
