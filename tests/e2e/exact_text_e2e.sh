#!/usr/bin/env bash
# End to end: texts are kept exactly as the program that copied them held them, and a clipboard
# that merely lost its owner adds nothing. Sources: a GTK 3 program (it offers its text/plain
# targets with CR LF line ends, UTF8_STRING as it holds the text), a Qt program and xclip. An
# empty text and an image (a copy without text) still give an empty entry each.
#   exact_text_e2e.sh SNIPPORA QT_SOURCE
set -euo pipefail
BIN="$1"
QT_SOURCE="$2"
GTK_SOURCE="$(dirname "${BASH_SOURCE[0]}")/gtk_clipboard_source.py"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Debian's Python, which has the GTK bindings (another python3 may come first on PATH).
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' \
  || { echo "the GTK 3 bindings for Python (python3-gi, gir1.2-gtk-3.0) are needed"; exit 1; }
start_xvfb

start_program "$BIN" app
wait_for 30 windows_at_least 1 || { echo "window never appeared"; exit 1; }
hex_rows() { sqlite3 "$WORK/run/database/clipboard.db" "SELECT hex(text) FROM clipboard ORDER BY rowid"; }
hex() { printf '%b' "$1" | xxd -p -u | tr -d '\n'; echo; }

# Each source holds its copy until the program has stored it, then ends; the next copy (xclip)
# comes after the owner's end, so a row for that end would stand before it.
/usr/bin/python3 "$GTK_SOURCE" 'from GTK\nsecond line\n\tindented\n' 3 &
PIDS+=($!)
gtk=$!
wait_for 10 rows_at_least 1 || { echo "the GTK copy was not captured"; exit 1; }
wait "$gtk" || { echo "the GTK source failed"; exit 1; }
printf 'after GTK' | xclip -selection clipboard
wait_for 10 rows_at_least 2 || { echo "the copy after the GTK source was not captured"; exit 1; }

"$QT_SOURCE" 'from Qt\nsecond line' 2000 >"$WORK/qt_source.stderr" 2>&1 &
PIDS+=($!)
qt=$!
wait_for 10 rows_at_least 3 || { echo "the Qt copy was not captured"; exit 1; }
wait "$qt" || { echo "the Qt source failed"; cat "$WORK/qt_source.stderr"; exit 1; }
printf 'after Qt' | xclip -selection clipboard
wait_for 10 rows_at_least 4 || { echo "the copy after the Qt source was not captured"; exit 1; }

printf '' | xclip -selection clipboard
wait_for 10 rows_at_least 5 || { echo "an empty text was not captured"; exit 1; }
convert -size 4x4 xc:red "$WORK/red.png"
xclip -selection clipboard -t image/png -i "$WORK/red.png"
wait_for 10 rows_at_least 6 || { echo "an image was not captured as an empty entry"; exit 1; }
printf 'last' | xclip -selection clipboard
wait_for 10 rows_at_least 7 || { echo "the last copy was not captured"; exit 1; }

expected="$(hex 'from GTK\nsecond line\n\tindented\n')
$(hex 'after GTK')
$(hex 'from Qt\nsecond line')
$(hex 'after Qt')


$(hex 'last')"
actual="$(hex_rows)"
[ "$actual" = "$expected" ] || { printf 'the store holds (hex):\n%s\nexpected:\n%s\n' "$actual" "$expected"; exit 1; }
echo "exact texts: ok"
