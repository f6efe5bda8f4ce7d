#!/usr/bin/env bash
# End to end from an installation: installs the build into a temporary prefix and starts the
# installed program as the desktop does, through the Exec line of the installed .desktop file, from
# the home folder, under Xvfb and off the network. Checks that the launcher ran the installed
# program in the per-user data folder, that the program found its icon in the installation (the
# window carries it as _NET_WM_ICON), that the helper sits beside it and runs, that a copy lands in
# the store there, and that nothing else appeared in the home folder or the installation.
#   install_e2e.sh CMAKE BUILD_DIR
set -euo pipefail
CMAKE="$1"
BUILD_DIR="$2"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PREFIX="$WORK/prefix"
"$CMAKE" --install "$BUILD_DIR" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; exit 1; }
# The icon must come from share/snippora: nothing of the kind lies beside the executable.
[ ! -e "$PREFIX/bin/app_icon.ico" ] || { echo "an icon lies beside the installed program"; exit 1; }
installed_before="$(cd "$PREFIX" && find . | sort)"

# The launcher's folder: XDG_DATA_HOME (set by common.sh, under the temporary home).
DATA="$XDG_DATA_HOME/NORLAK/Snippora"
STORE="$DATA/database/clipboard.db"
stored_rows() { sqlite3 "$STORE" "SELECT count(*) FROM clipboard" 2>/dev/null || echo 0; }
running() { [ -r "/proc/$1/stat" ] && [ "$(awk '{print $3}' "/proc/$1/stat")" != Z ]; }
stored_rows_at_least() { [ "$(stored_rows)" -ge "$1" ]; }

start_xvfb
exec_line="$(sed -n 's/^Exec=//p' "$PREFIX/share/applications/snippora.desktop")"
[ -n "$exec_line" ] || { echo "the desktop file has no Exec line"; exit 1; }
# As a desktop would: from the home folder, the installation's bin folder on PATH.
# shellcheck disable=SC2086 # the Exec line is split into words as the desktop splits it
(cd "$HOME" && PATH="$PREFIX/bin:$PATH" exec $exec_line >"$WORK/app.stdout" 2>"$WORK/app.stderr") &
app_pid=$!
PIDS+=("$app_pid")
wait_for 30 windows_at_least 1 || { echo "window never appeared"; cat "$WORK/app.stderr"; exit 1; }

# The launcher hands over its process: the same PID now runs the installed program, in $DATA.
running="$(readlink "/proc/$app_pid/exe")"
[ "$running" = "$PREFIX/bin/snippora" ] || { echo "running $running, not the installed program"; exit 1; }
cwd="$(readlink "/proc/$app_pid/cwd")"
[ "$cwd" = "$DATA" ] || { echo "the program runs in $cwd, not in $DATA"; exit 1; }

# The window icon: Qt sets _NET_WM_ICON only from an icon it could read, with one image per frame
# of app_icon.ico (without the file the property is missing). xprop cuts long properties short
# unless told a length, and the 256-pixel image alone takes 256 KiB.
window="$(xdotool search --name '^NORLAK:Snippora$' | head -n 1)"
icon="$(xprop -len 1048576 -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')"
for size in "16 x 16" "32 x 32" "48 x 48" "256 x 256"; do
  [[ "$icon" == *"Icon ($size)"* ]] || { echo "window icon lacks $size: '$icon'"; exit 1; }
done

# The helper beside the installed program runs (without arguments it prints its usage and ends).
helper_status=0
"$(dirname "$running")/snippora-updater" >/dev/null 2>"$WORK/helper.stderr" || helper_status=$?
[ "$helper_status" -eq 2 ] && grep -q '^usage: updater ' "$WORK/helper.stderr" \
  || { echo "the installed helper did not run ($helper_status)"; cat "$WORK/helper.stderr"; exit 1; }

printf 'copied after an install' | xclip -selection clipboard
wait_for 10 stored_rows_at_least 1 || { echo "copy not captured in $STORE"; cat "$WORK/app.stderr"; exit 1; }
[ "$(sqlite3 "$STORE" "SELECT text FROM clipboard")" = "copied after an install" ] \
  || { echo "stored text differs"; exit 1; }
grep -q ' - INFO - Text saved to database\.$' "$DATA/norlak-sp.log" || { echo "no log in $DATA"; exit 1; }

# Started from the desktop again while it runs: the running instance comes up, no second one.
second_status=0
(cd "$HOME" && PATH="$PREFIX/bin:$PATH" exec $exec_line >"$WORK/second.stdout" 2>"$WORK/second.stderr") \
  || second_status=$?
[ "$second_status" -eq 0 ] || { echo "the second start ended with $second_status"; cat "$WORK/second.stderr"; exit 1; }
[ "$(xdotool search --name '^NORLAK:Snippora$' | wc -l)" -eq 1 ] || { echo "a second instance started"; exit 1; }
running "$app_pid" || { echo "the first instance ended"; exit 1; }

kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# Nothing outside the per-user folder and the hub folder the program keeps beside it
# (<data location>/NORLAK/DB), apart from the folders that lead there.
stray="$(find "$HOME" -mindepth 1 \( -path "$DATA" -o -path "$XDG_DATA_HOME/NORLAK/DB" \) -prune -o -print \
  | grep -vxF -e "$HOME/.local" -e "$HOME/.local/share" -e "$XDG_DATA_HOME/NORLAK" || true)"
[ -z "$stray" ] || { echo "left in the home folder:"; echo "$stray"; exit 1; }
[ "$(cd "$PREFIX" && find . | sort)" = "$installed_before" ] || { echo "the installation changed"; exit 1; }
echo "end-to-end install: ok"
