#!/usr/bin/env bash
# Runs one of the build's Windows programs under Wine, in the build's prefix and on its display
# (wine_session.sh), with the DLLs of Qt, the libraries and MinGW's runtime on its search path;
# its exit status is the program's.
#   run_windows.sh WINE-ENV PROGRAM.exe [ARG...]
set -euo pipefail
# shellcheck source=/dev/null
. "$1"
shift
export WINEPREFIX WINEPATH
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Without a console window (Wine gives the program none when its output is a pipe), Qt sends its
# messages and QtTest its results to the debugger's channel; these go to the output, as on a console.
export QT_FORCE_STDERR_LOGGING=1
# Wine hands a program the variables named QT_* only when they are given as WINEQT_* (it keeps the
# Unix ones for itself): the test's QT_QPA_PLATFORM and the rest get there that way.
for variable in $(compgen -e); do
  case "$variable" in
    QT_*) export "WINE$variable=${!variable}" ;;
  esac
done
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
