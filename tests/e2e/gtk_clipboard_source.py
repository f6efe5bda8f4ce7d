# A GTK 3 program that puts a text on the clipboard, as GTK editors do when their user copies,
# holds it for a while and ends (its copy then has no owner any more).
#   gtk_clipboard_source.py TEXT SECONDS        TEXT takes \n and \t
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

text = sys.argv[1].replace("\\n", "\n").replace("\\t", "\t")
Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, -1)
GLib.timeout_add(int(float(sys.argv[2]) * 1000), Gtk.main_quit)
Gtk.main()
