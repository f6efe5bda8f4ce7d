#!/usr/bin/env bash
# End to end: what the programs started by the real program inherit. The ribbon's Donate button
# opens the donation page through xdg-open; a stand-in xdg-open first on PATH records its
# environment. The program's own QT_XCB_GL_INTEGRATION must not reach it; a value the user set
# must, unchanged.
set -euo pipefail
BIN="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
start_xvfb

mkdir "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<'SCRIPT'
#!/bin/sh
env >"$CHILD_ENV.part" && mv "$CHILD_ENV.part" "$CHILD_ENV"
SCRIPT
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

# click_donate NAME: starts the program, clicks Donate (second ribbon row, third of four buttons)
# and waits for the stand-in's record in $WORK/NAME.env.
click_donate() {
  export CHILD_ENV="$WORK/$1.env"
  start_program "$BIN" "$1"
  local pid=$!
  wait_for 30 windows_at_least 1 || { echo "$1: window never appeared"; cat "$WORK/$1.stderr"; exit 1; }
  local window X Y WIDTH HEIGHT
  window="$(xdotool search --name '^NORLAK:Snippora$' | head -1)"
  wait_for 10 window_shown "NORLAK:Snippora" || { echo "$1: the window is not shown"; exit 1; }
  wait_idle "$pid" 10 || { echo "$1: the program did not settle"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH * 62 / 100)) $((Y + 51)) click 1
  wait_for 10 test -s "$CHILD_ENV" || { echo "$1: xdg-open was never started"; exit 1; }
  kill "$pid"
  wait "$pid" || true
  wait_for 10 no_window || { echo "$1: the window stayed"; exit 1; }
}
no_window() { ! windows_at_least 1; }

unset QT_XCB_GL_INTEGRATION
click_donate own
if grep -q '^QT_XCB_GL_INTEGRATION=' "$WORK/own.env"; then
  echo "the program's own QT_XCB_GL_INTEGRATION reached the child:"; grep '^QT_XCB_GL_INTEGRATION=' "$WORK/own.env"
  exit 1
fi
grep -qx "CHILD_ENV=$WORK/own.env" "$WORK/own.env" || { echo "the child's environment was not recorded"; exit 1; }

export QT_XCB_GL_INTEGRATION=xcb_glx
click_donate users
grep -qx 'QT_XCB_GL_INTEGRATION=xcb_glx' "$WORK/users.env" \
  || { echo "the user's QT_XCB_GL_INTEGRATION did not reach the child unchanged"; exit 1; }
echo "child environment: ok"
