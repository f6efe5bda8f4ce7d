"""The private X server and what the harness asks of it, through libX11 and libXfixes.

Four things need the protocol itself rather than a command-line tool: the moment a window is
mapped (MapNotify on the root window, no polling), the moment the clipboard changes owner
(XFixes selection events; xclip's foreground exits before its child has sent the request),
_NET_WM_PING, which a Qt window answers from its user-interface thread only, and owning the
clipboard fast enough for copies 5 ms apart.
"""

import ctypes
import ctypes.util
import itertools
import os
import random
import select
import subprocess
import threading
import time

now = time.perf_counter

MAP_NOTIFY, CLIENT_MESSAGE = 19, 33
SELECTION_REQUEST, SELECTION_NOTIFY = 30, 31
STRUCTURE_NOTIFY, SUBSTRUCTURE_NOTIFY = 1 << 17, 1 << 19
XFIXES_SET_SELECTION_OWNER_MASK = 1


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _OwnerEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("subtype", ctypes.c_int),
                ("owner", ctypes.c_ulong), ("selection", ctypes.c_ulong), ("timestamp", ctypes.c_ulong),
                ("selection_timestamp", ctypes.c_ulong)]


class _SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map", _MapEvent), ("message", _ClientMessage),
                ("owner", _OwnerEvent), ("request", _SelectionRequest), ("notify", _SelectionNotify),
                ("pad", ctypes.c_long * 24)]


class _ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


_libs = {}


def _load():
    """libX11 and libXfixes with the signatures used here, loaded once."""
    if _libs:
        return _libs["x"], _libs["fixes"]
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    fixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    vp, ul, ci = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
    signatures = {
        "XOpenDisplay": (vp, [ctypes.c_char_p]), "XCloseDisplay": (ci, [vp]),
        "XDefaultRootWindow": (ul, [vp]), "XInternAtom": (ul, [vp, ctypes.c_char_p, ci]),
        "XSelectInput": (ci, [vp, ul, ctypes.c_long]), "XFlush": (ci, [vp]), "XSync": (ci, [vp, ci]),
        "XPending": (ci, [vp]), "XNextEvent": (ci, [vp, ctypes.POINTER(_Event)]),
        "XConnectionNumber": (ci, [vp]), "XFree": (ci, [vp]),
        "XSendEvent": (ci, [vp, ul, ci, ctypes.c_long, ctypes.POINTER(_Event)]),
        "XFetchName": (ci, [vp, ul, ctypes.POINTER(vp)]),
        "XGetClassHint": (ci, [vp, ul, ctypes.POINTER(_ClassHint)]),
        "XGetSelectionOwner": (ul, [vp, ul]), "XSetSelectionOwner": (ci, [vp, ul, ul, ul]),
        "XCreateSimpleWindow": (ul, [vp, ul, ci, ci, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ul, ul]),
        "XDestroyWindow": (ci, [vp, ul]), "XChangeProperty": (ci, [vp, ul, ul, ul, ci, ci, vp, ci]),
    }
    for name, (res, args) in signatures.items():
        fn = getattr(x, name)
        fn.restype, fn.argtypes = res, args
    fixes.XFixesQueryExtension.argtypes = [vp, ctypes.POINTER(ci), ctypes.POINTER(ci)]
    fixes.XFixesSelectSelectionInput.argtypes = [vp, ul, ul, ul]
    x.XInitThreads()
    # A window can vanish between its MapNotify and our questions about it: ignore such errors.
    handler_type = ctypes.CFUNCTYPE(ci, vp, vp)
    _libs["handler"] = handler_type(lambda _dpy, _err: 0)
    x.XSetErrorHandler.argtypes = [handler_type]
    x.XSetErrorHandler(_libs["handler"])
    _libs["x"], _libs["fixes"] = x, fixes
    return x, fixes


def start_xvfb(procs, log_path, screen="1280x1024x24"):
    """Starts Xvfb on the first free display number; returns the DISPLAY value."""
    read_end, write_end = os.pipe()
    with open(log_path, "wb") as log:
        procs.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset"], pass_fds=(write_end,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = now() + 30
    while not number.endswith(b"\n") and now() < deadline:
        if select.select([read_end], [], [], 0.5)[0]:
            chunk = os.read(read_end, 32)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip():
        raise SystemExit("Xvfb did not start; see " + log_path)
    return ":" + number.decode().strip()


class Connection:
    """One X connection; not shared between threads.

    It listens on the root window, where (with no window manager) every top-level MapNotify
    arrives and where Qt sends its answers to pings, and optionally for clipboard owner changes.
    Each event is stamped with the time it was read, so callers wait in pump() while things
    happen to keep the stamps close to the events.
    """

    def __init__(self, display, watch_clipboard=False):
        self.x, self.fixes = _load()
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self.wm_protocols = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        self.net_wm_ping = self.x.XInternAtom(self.dpy, b"_NET_WM_PING", 0)
        self.clipboard = self.x.XInternAtom(self.dpy, b"CLIPBOARD", 0)
        self.x.XSelectInput(self.dpy, self.root, STRUCTURE_NOTIFY | SUBSTRUCTURE_NOTIFY)
        self.owner_event_type = None
        if watch_clipboard:
            base, err = ctypes.c_int(), ctypes.c_int()
            if not self.fixes.XFixesQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(err)):
                raise RuntimeError("the X server lacks XFixes")
            self.owner_event_type = base.value  # XFixesSelectionNotify is the extension's first event
            self.fixes.XFixesSelectSelectionInput(self.dpy, self.root, self.clipboard,
                                                  XFIXES_SET_SELECTION_OWNER_MASK)
        self.x.XSync(self.dpy, 0)
        self.fd = self.x.XConnectionNumber(self.dpy)
        self.maps = []  # (time, window, override_redirect)
        self.owners = []  # (time, new owner window or 0)
        self.pongs = {}  # ping serial -> time
        # Every connection on the root window reads every answer: serials must not meet.
        self._serials = itertools.count(random.randrange(1, 1 << 30))
        self._event = _Event()

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def pump(self, timeout):
        """Reads every pending event, first waiting up to timeout seconds for one."""
        x, ev = self.x, self._event
        if timeout > 0 and not x.XPending(self.dpy):
            select.select([self.fd], [], [], timeout)
        while x.XPending(self.dpy):
            x.XNextEvent(self.dpy, ctypes.byref(ev))
            t = now()
            if ev.type == MAP_NOTIFY:
                self.maps.append((t, ev.map.window, bool(ev.map.override_redirect)))
            elif ev.type == CLIENT_MESSAGE and ev.message.l[0] == self.net_wm_ping:
                self.pongs[ev.message.l[1]] = t
            elif self.owner_event_type is not None and ev.type == self.owner_event_type:
                self.owners.append((t, ev.owner.owner))

    def clipboard_owner(self):
        return self.x.XGetSelectionOwner(self.dpy, self.clipboard)

    def title(self, window):
        """WM_NAME of a window, or None."""
        ptr = ctypes.c_void_p()
        if not self.x.XFetchName(self.dpy, window, ctypes.byref(ptr)) or not ptr.value:
            return None
        text = ctypes.string_at(ptr.value).decode("utf-8", "replace")
        self.x.XFree(ptr.value)
        return text

    def window_class(self, window):
        """The class part of WM_CLASS, or None."""
        hint = _ClassHint()
        if not self.x.XGetClassHint(self.dpy, window, ctypes.byref(hint)):
            return None
        names = []
        for ptr in (hint.res_name, hint.res_class):
            names.append(ctypes.string_at(ptr).decode("utf-8", "replace") if ptr else None)
            if ptr:
                self.x.XFree(ptr)
        return names[1]

    def wait_for_map(self, matches, timeout, give_up=None):
        """Waits for a top-level window for which matches(connection, window) holds to be mapped.

        Only maps read after the last forget_maps() count. give_up() is asked between waits; a
        true answer ends the wait early. Returns (time, window) or (None, None).
        """
        deadline = now() + timeout
        checked = 0
        while True:
            while checked < len(self.maps):
                t, window, override = self.maps[checked]
                checked += 1
                if not override and matches(self, window):
                    return t, window
            left = deadline - now()
            if left <= 0 or (give_up and give_up()):
                return None, None
            self.pump(min(left, 0.1))

    def forget_maps(self):
        self.pump(0)
        self.maps.clear()

    def send_ping(self, window):
        """Sends one ping; returns its serial."""
        serial = next(self._serials)
        ev = _Event()
        msg = ev.message
        msg.type, msg.window, msg.message_type, msg.format = CLIENT_MESSAGE, window, self.wm_protocols, 32
        msg.l[0], msg.l[1], msg.l[2] = self.net_wm_ping, serial, window
        self.pongs.clear()
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.dpy)
        return serial

    def ping(self, window, timeout):
        """Round trip of one ping in seconds, or None when no answer came within timeout."""
        t0 = now()
        serial = self.send_ping(window)
        while serial not in self.pongs:
            left = t0 + timeout - now()
            if left <= 0:
                return None
            self.pump(min(left, 0.05))
        return self.pongs.pop(serial) - t0


class ClipboardOwner(threading.Thread):
    """Puts texts on the clipboard from inside the harness, the way a copying program does.

    Starting xclip for every copy takes tens of milliseconds on a busy machine, too slow for
    copies 5 ms apart. Here a copy is a new window taking the clipboard, one request. The X
    server hands a request for the clipboard to the window that owned it at that moment, and
    that window answers with its own text, as the xclip that owned it would have; the last few
    windows are kept so that slow readers are still answered. Texts must be short: there is no
    INCR transfer.
    """

    KEEP = 8

    def __init__(self, display):
        super().__init__(daemon=True)
        x, _fixes = _load()
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = x.XDefaultRootWindow(self.dpy)
        atom = lambda name: x.XInternAtom(self.dpy, name, 0)  # noqa: E731
        self.clipboard, self.targets = atom(b"CLIPBOARD"), atom(b"TARGETS")
        self.utf8, self.string = atom(b"UTF8_STRING"), atom(b"STRING")
        # target -> (encoding, property type)
        self.text_targets = {self.utf8: ("utf-8", self.utf8), atom(b"text/plain;charset=utf-8"): ("utf-8", self.utf8),
                             atom(b"TEXT"): ("utf-8", self.utf8), self.string: ("latin-1", self.string)}
        x.XSync(self.dpy, 0)
        self.fd = x.XConnectionNumber(self.dpy)
        self.lock = threading.Lock()
        self.texts = {}  # window -> text, the newest last
        self._stop_event = threading.Event()

    def offer(self, text):
        """Makes `text` (str) the clipboard's content, owned by a new window."""
        with self.lock:
            window = self.x.XCreateSimpleWindow(self.dpy, self.root, 0, 0, 1, 1, 0, 0, 0)
            self.texts[window] = text
            self.x.XSetSelectionOwner(self.dpy, self.clipboard, window, 0)
            while len(self.texts) > self.KEEP:
                oldest = next(iter(self.texts))
                del self.texts[oldest]
                self.x.XDestroyWindow(self.dpy, oldest)
            self.x.XFlush(self.dpy)

    def release(self):
        """Leaves the clipboard without owner and forgets every text."""
        with self.lock:
            if self.texts:
                self.x.XSetSelectionOwner(self.dpy, self.clipboard, 0, 0)
                for window in self.texts:
                    self.x.XDestroyWindow(self.dpy, window)
                self.texts.clear()
                self.x.XFlush(self.dpy)

    def run(self):
        ev = _Event()
        while not self._stop_event.is_set():
            select.select([self.fd], [], [], 0.05)
            with self.lock:
                while self.x.XPending(self.dpy):
                    self.x.XNextEvent(self.dpy, ctypes.byref(ev))
                    if ev.type == SELECTION_REQUEST:
                        self._answer(ev.request)

    def _answer(self, req):
        prop = req.property or req.target  # clients older than ICCCM 2 leave the property out
        text = self.texts.get(req.owner)
        if text is None or req.selection != self.clipboard:
            prop = 0
        elif req.target == self.targets:
            atoms = [self.targets] + list(self.text_targets)
            data = (ctypes.c_ulong * len(atoms))(*atoms)
            self.x.XChangeProperty(self.dpy, req.requestor, prop, 4, 32, 0, data, len(atoms))  # 4: ATOM
        elif req.target in self.text_targets:
            encoding, kind = self.text_targets[req.target]
            data = text.encode(encoding, "replace")
            self.x.XChangeProperty(self.dpy, req.requestor, prop, kind, 8, 0, data, len(data))
        else:
            prop = 0
        reply = _Event()
        n = reply.notify
        n.type, n.requestor, n.selection, n.target, n.property, n.time = (
            SELECTION_NOTIFY, req.requestor, req.selection, req.target, prop, req.time)
        self.x.XSendEvent(self.dpy, req.requestor, 0, 0, ctypes.byref(reply))
        self.x.XFlush(self.dpy)

    def stop(self):
        """Gives the clipboard up and closes the connection."""
        self._stop_event.set()
        self.join(10)
        self.release()
        self.x.XCloseDisplay(self.dpy)


class Pinger(threading.Thread):
    """Pings a window back to back, a new ping at most every `every` seconds, on its own connection.

    Each ping waits for its answer, however long, so the longest round trip is the longest time
    the window's user-interface thread did not answer (to within one period). A ping still
    unanswered at stop() counts with the time it has waited so far.
    """

    def __init__(self, display, window, every=0.01):
        super().__init__(daemon=True)
        self.display, self.window, self.every = display, window, every
        self.round_trips = []
        self.unanswered_s = None
        self._stop_event = threading.Event()
        self._ready = threading.Event()

    def run(self):
        conn = Connection(self.display)
        self._ready.set()
        try:
            while not self._stop_event.is_set():
                sent = now()
                serial = conn.send_ping(self.window)
                while serial not in conn.pongs and not self._stop_event.is_set():
                    conn.pump(0.05)
                if serial in conn.pongs:
                    self.round_trips.append(conn.pongs.pop(serial) - sent)
                else:
                    self.unanswered_s = now() - sent
                self._stop_event.wait(max(0.0, sent + self.every - now()))
        finally:
            conn.close()

    def start(self):
        super().start()
        self._ready.wait(10)

    def stop(self):
        self._stop_event.set()
        self.join(30)

    def longest_s(self):
        values = self.round_trips + ([self.unanswered_s] if self.unanswered_s is not None else [])
        return max(values) if values else None
