# A GTK 3 window with one text field, for pasting into: whenever the field's text changes, it is
# written to FILE (which starts empty), so that a test can read what arrived.
#   gtk_paste_receiver.py TITLE FILE
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

title, path = sys.argv[1], sys.argv[2]


def write(text):
    # Whole or not at all: the test may read the file at any moment.
    with open(path + ".new", "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(path + ".new", path)


window = Gtk.Window(title=title)
window.set_default_size(400, 80)
field = Gtk.Entry()
field.connect("changed", lambda entry: write(entry.get_text()))
window.add(field)
window.connect("destroy", Gtk.main_quit)
write("")
window.show_all()
Gtk.main()
