#!/usr/bin/env bash
# Runs one of the build's Windows programs under Wine, in the build's prefix and on its display
# (wine_session.sh), with the DLLs of Qt, the libraries and MinGW's runtime on its search path;
# its exit status is the program's.
#   run_windows.sh WINE-ENV PROGRAM.exe [ARG...]
set -euo pipefail
# shellcheck source=/dev/null
. "$1"
shift
export WINEPREFIX WINEPATH QT_PLUGIN_PATH
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -x "$WINE" ]; then
  echo "Wine is not installed here: the Windows programs cannot run" >&2
  exit 77
fi
if [ ! -f "$WINE_SESSION/display" ]; then
  echo "No Wine session (the wine_session fixture did not run or failed)" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$WINE_SESSION/display")"
exec "$WINE" "$@"
