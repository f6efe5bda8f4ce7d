#!/usr/bin/env bash
# End to end: copies of the programs the settings file leaves out are not kept, and the log names
# the program; a copy by a program not on the list is. On X11 the program is told by the owner of
# the clipboard: a Qt program (its selection window's title names it) and a GTK one (its process's
# client leader has its WM_CLASS), then xclip, which says nothing about itself and is kept.
#   left_out_e2e.sh SNIPPORA QT_SOURCE
set -euo pipefail
BIN="$1"
QT_SOURCE="$2"
GTK_SOURCE="$(dirname "${BASH_SOURCE[0]}")/gtk_clipboard_source.py"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' \
  || { echo "the GTK 3 bindings for Python (python3-gi, gir1.2-gtk-3.0) are needed"; exit 1; }
start_xvfb

# The per-user settings file, where the program looks for it ($XDG_CONFIG_HOME is not set).
mkdir -p "$HOME/.config/NORLAK"
cat >"$HOME/.config/NORLAK/Snippora.conf" <<'CONF'
[privacy]
left_out_programs=Clipboard_Source, gtk_clipboard_source.py
CONF

log="$WORK/run/norlak-sp.log"
start_program "$BIN" app
wait_for 30 windows_at_least 1 || { echo "window never appeared"; exit 1; }
left_out_at_least() { [ "$(grep -c "was not saved\.$" "$log" 2>/dev/null || true)" -ge "$1" ]; }
texts() { sqlite3 "$WORK/run/database/clipboard.db" "SELECT text FROM clipboard ORDER BY rowid"; }

"$QT_SOURCE" 'from the Qt source' 3000 >"$WORK/qt_source.stderr" 2>&1 &
PIDS+=($!)
qt=$!
wait_for 10 left_out_at_least 1 || { echo "the Qt copy was not left out:"; cat "$log"; exit 1; }
wait "$qt" || { echo "the Qt source failed"; cat "$WORK/qt_source.stderr"; exit 1; }

/usr/bin/python3 "$GTK_SOURCE" 'from the GTK source' 3 2>"$WORK/gtk_source.stderr" &
PIDS+=($!)
gtk=$!
wait_for 10 left_out_at_least 2 || { echo "the GTK copy was not left out:"; cat "$log"; exit 1; }
wait "$gtk" || { echo "the GTK source failed"; cat "$WORK/gtk_source.stderr"; exit 1; }

printf 'from xclip' | xclip -selection clipboard
wait_for 10 rows_at_least 1 || { echo "the copy by xclip was not kept:"; cat "$log"; exit 1; }

[ "$(texts)" = "from xclip" ] || { echo "the store holds:"; texts; exit 1; }
expected='Clipboard content from left-out program clipboard_source was not saved.
Clipboard content from left-out program gtk_clipboard_source.py was not saved.'
actual="$(grep -o 'Clipboard content from .*' "$log")"
[ "$actual" = "$expected" ] || { printf 'the log says:\n%s\nexpected:\n%s\n' "$actual" "$expected"; exit 1; }
grep -q "from the" "$log" && { echo "the log holds a copied text"; exit 1; }
echo "left-out programs: ok"
