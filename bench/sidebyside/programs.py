"""The two programs under test, each seen from outside the same way.

Both run in a fresh trial folder with HOME and the XDG folders inside it, no session bus, the
xcb platform, and off the network (`unshare -n`). Each one says how to prepare its stored
history, which mapped window is its main window, how a capture is noticed the moment it lands
in the history, and how to read the history back.
"""

import json
import os
import select
import shutil
import sqlite3
import subprocess
import threading
import time
import urllib.parse

now = time.perf_counter

OUR_TITLE = "NORLAK:Snippora"
OUR_STORE = os.path.join("database", "clipboard.db")
OUR_LOG = "norlak-sp.log"

# Environment variables of the harness's own session that must not leak into a program.
_DROPPED_PREFIXES = ("XDG_", "QT_", "DBUS_", "COPYQ", "KDE_", "GTK_", "GNOME_")
_DROPPED = ("DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER", "DESKTOP_SESSION")


def program_env(home, display):
    """The environment of a program whose whole world is the folder `home`."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(_DROPPED_PREFIXES) and k not in _DROPPED}
    folders = {"HOME": "", "XDG_CONFIG_HOME": ".config", "XDG_DATA_HOME": ".local/share",
               "XDG_CACHE_HOME": ".cache", "XDG_RUNTIME_DIR": "runtime", "TMPDIR": "tmp"}
    for key, sub in folders.items():
        env[key] = os.path.join(home, sub) if sub else home
        os.makedirs(env[key], exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    env.update({"DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "LANG": "C.UTF-8",
                # A bus address that refuses at once: no bus is started behind the harness's back.
                "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus")})
    return env


class CaptureWatch(threading.Thread):
    """Runs beside the copying so that the moment of capture is stamped as it happens.

    `seen` is the time the new entry was noticed (None if it never came); `check` says whether
    the newest entry is the text that was copied, as far as it could be told.
    """

    def __init__(self):
        super().__init__(daemon=True)
        self.seen = None
        self.check = None
        self.done = threading.Event()

    def result(self, timeout):
        self.done.wait(timeout)
        return self.seen, self.check


class _StoreWatch(CaptureWatch):
    """Our program: a row after `before` appears in the store.

    The store is read without disturbing the program: each commit bumps the change counter at
    offset 24 of the file (rollback journal), which a pread sees without taking a lock, and the
    table is queried only after the counter moved, when the writer is done. A query every 0.1 s
    covers a counter that does not move.
    """

    def __init__(self, program, before, expected, timeout):
        super().__init__()
        self.program, self.before, self.expected, self.timeout = program, before, expected, timeout

    def run(self):
        store = self.program
        deadline = now() + self.timeout
        counter, last_query = store.change_mark(), now()
        try:
            while now() < deadline:
                time.sleep(0.0005)
                current = store.change_mark()
                t = now()
                if current == counter and t - last_query < 0.1:
                    continue
                counter, last_query = current, t
                rowid = store.newest_rowid()
                if rowid > self.before:
                    self.seen = t
                    rows = store.query("SELECT CAST(text AS BLOB) FROM clipboard WHERE rowid = ?", (rowid,))
                    self.check = bool(rows) and bytes(rows[0][0] or b"") == self.expected
                    return
        finally:
            self.done.set()


class _ScriptWatch(CaptureWatch):
    """The peer: a script inside its server checks the item count every millisecond and prints
    one line when it grew, so the command-line client's slow start is not part of the time."""

    def __init__(self, script, expected, timeout):
        super().__init__()
        self.script, self.expected, self.timeout = script, expected, timeout

    def run(self):
        out = self.script.stdout
        try:
            if out.readline().strip() != b"seen":
                return
            self.seen = now()
            size = int(out.readline().split()[1])
            line = out.readline()
            if line.startswith(b"text "):
                self.check = json.loads(line[5:]).encode("utf-8") == self.expected
            else:
                self.check = size == len(self.expected)
        finally:
            self.done.set()
            try:
                self.script.wait(self.timeout + 60)
            except subprocess.TimeoutExpired:
                self.script.kill()
                self.script.wait()
            out.close()


def log_tail(program, lines=5):
    """The last lines of the program's own log, for a record of what went wrong."""
    try:
        with open(program.log, encoding="utf-8", errors="replace") as f:
            return [line.rstrip()[:300] for line in f.readlines()[-lines:]]
    except (OSError, AttributeError):
        return []


def wait_until_taken_in(program, last_text, quiet_s, limit_s):
    """Waits for a burst to be taken in: until its last text is in the history, then until the
    history has not changed for quiet_s seconds; limit_s in all. The history is only searched
    after it changed, to leave the program alone meanwhile."""
    deadline = now() + limit_s
    mark = program.change_mark()
    found = program.has_text(last_text)
    while not found and now() < deadline:
        time.sleep(0.1)
        current = program.change_mark()
        if current != mark:
            mark, found = current, program.has_text(last_text)
    since = now()
    while now() < deadline and now() - since < quiet_s:
        time.sleep(0.1)
        current = program.change_mark()
        if current != mark:
            mark, since = current, now()


class Snippora:
    name = "snippora"
    cap = None

    def __init__(self, binary, display):
        self.binary = binary
        self.display = display
        self.templates = {}
        self.store = None

    def holds(self, n):
        return n

    def add_history(self, n, store_path):
        """Registers a store file written beforehand with n entries."""
        self.templates[n] = store_path

    def prepare(self, trial_dir, stored):
        """Fresh working directory with the stored history copied in; returns (cmd, env, cwd)."""
        work = os.path.join(trial_dir, "work")
        os.makedirs(work)
        self.store = os.path.join(work, OUR_STORE)
        self.log = os.path.join(work, OUR_LOG)
        if stored:
            os.makedirs(os.path.dirname(self.store))
            shutil.copyfile(self.templates[stored], self.store)
        env = program_env(os.path.join(trial_dir, "home"), self.display)
        return ["unshare", "-n", self.binary], env, work

    def is_main_window(self, conn, window):
        return conn.title(window) == OUR_TITLE

    def change_mark(self):
        """The store's change counter (bytes 24-27), read without a lock; None before it exists."""
        try:
            with open(self.store, "rb") as f:
                return os.pread(f.fileno(), 4, 24)
        except OSError:
            return None

    def query(self, sql, args=()):
        deadline = now() + 30
        while True:
            try:
                db = sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(self.store), uri=True, timeout=0)
                try:
                    db.text_factory = lambda b: b.decode("utf-8", "replace")
                    return db.execute(sql, args).fetchall()
                finally:
                    db.close()
            except sqlite3.OperationalError as e:
                message = str(e)
                if "no such table" in message or "unable to open" in message:
                    return None  # the program has not made its store yet
                if ("locked" not in message and "busy" not in message) or now() > deadline:
                    raise
                time.sleep(0.001)

    def newest_rowid(self):
        rows = self.query("SELECT max(rowid) FROM clipboard")
        return (rows[0][0] or 0) if rows else 0

    def watch_capture(self, expected_bytes, timeout):
        """Starts watching for one new row; expected_bytes is the UTF-8 of the copied text."""
        watch = _StoreWatch(self, self.newest_rowid(), expected_bytes, timeout)
        watch.start()
        return watch

    def has_text(self, text):
        return bool(self.query("SELECT 1 FROM clipboard WHERE text = ? LIMIT 1", (text,)))

    def texts(self):
        rows = self.query("SELECT text FROM clipboard ORDER BY rowid")
        return [t if isinstance(t, str) else "" for (t,) in rows or []]


# Scripts the peer runs inside its server through `copyq eval`. arguments[0] is the script.
_PEER_WATCH = r"""
var before = count();
var deadline = Date.now() + Number(str(arguments[1]));
print('armed\n');
while (count() <= before) {
    if (Date.now() > deadline) { print('timeout\n'); abort(); }
    sleep(1);
}
print('seen\n');
var data = read(0);
print('size ' + data.length + '\n');
if (data.length <= 65536)
    print('text ' + JSON.stringify(str(data)) + '\n');
"""
_PEER_LOAD = r"""
var f = new File(str(arguments[1]));
if (!f.openReadOnly())
    throw 'cannot open ' + str(arguments[1]);
var texts = JSON.parse(str(f.readAll()));
f.close();
// add() puts its arguments on top in order, so oldest first leaves the newest on top.
for (var i = 0; i < texts.length; i += 100)
    add.apply(this, texts.slice(i, i + 100));
print(count() + '\n' + read(0).length + '\n' + read(count() - 1).length + '\n');
"""
_PEER_HAS_TEXT = r"""
var wanted = str(arguments[1]);
var found = false;
for (var i = 0; i < count() && !found; ++i)
    found = str(read(i)) == wanted;
print(found ? 'yes' : 'no');
"""
_PEER_TEXTS = r"""
var texts = [];
for (var i = count() - 1; i >= 0; --i)
    texts.push(str(read(i)));
print(JSON.stringify(texts));
"""


class Copyq:
    """The peer, Debian's copyq, driven through its own command-line client.

    Its settings: no tray icon (there is no tray under Xvfb; without one the main window opens
    at start, as ours does), the window stays open when it loses focus, and the history holds
    as many items as it accepts (it caps the setting at 10,000).
    """

    name = "copyq"

    def __init__(self, procs, root, display, say):
        self.procs, self.root, self.display, self.say = procs, root, display, say
        self.exe = shutil.which("copyq")
        if not self.exe:
            raise SystemExit("copyq is not installed (Debian packages copyq copyq-plugins)")
        self.templates = {}
        self.env = None
        self.cap = None
        self.version = None

    def holds(self, n):
        return min(n, self.cap) if self.cap else n

    def cli(self, *args, timeout=60):
        r = subprocess.run([self.exe] + list(args), env=self.env, capture_output=True, timeout=timeout,
                           stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            raise RuntimeError("copyq %s: %s" % (args[0], r.stderr.decode(errors="replace").strip()[-300:]))
        return r.stdout.decode("utf-8", "replace")

    def _serve(self, home):
        """Starts a server on `home` for setting up a template; returns its Popen."""
        self.env = program_env(home, self.display)
        server = self.procs.spawn([self.exe], env=self.env, cwd=home, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = now() + 120
        while True:
            try:
                self.cli("count", timeout=30)
                return server
            except (RuntimeError, subprocess.TimeoutExpired):
                if now() > deadline or server.poll() is not None:
                    raise RuntimeError("copyq server did not answer while setting up")
                time.sleep(0.2)

    def _shut(self, server, home):
        """Stops a set-up server (it saves on exit) and drops its socket and lock files."""
        self.cli("exit")
        try:
            server.wait(120)
        except subprocess.TimeoutExpired:
            pass
        self.procs.end(server.pid)
        for folder, _dirs, files in os.walk(home):
            for name in files:
                if name in (".copyq_s", "copyq.lock"):
                    os.unlink(os.path.join(folder, name))
        shutil.rmtree(os.path.join(home, "runtime"), ignore_errors=True)

    def setup(self):
        home = os.path.join(self.root, "copyq-home-empty")
        server = self._serve(home)
        self.version = self.cli("version").splitlines()[0].strip()
        for option, value in (("disable_tray", "true"), ("close_on_unfocus", "false")):
            self.cli("config", option, value)
        # It clamps a value that is too large; what it keeps is its cap.
        self.cli("config", "maxitems", "100000000")
        self.cap = int(self.cli("config", "maxitems").strip())
        self._shut(server, home)
        self.templates[0] = home
        self.say("peer: %s, history cap %d items" % (self.version, self.cap))

    def add_history(self, n, json_path):
        """Makes a template home whose history holds the n texts of json_path."""
        home = os.path.join(self.root, "copyq-home-%d" % n)
        shutil.copytree(self.templates[0], home, symlinks=True)
        server = self._serve(home)
        count, newest_len, oldest_len = (int(v) for v in self.cli("eval", "--", _PEER_LOAD, json_path,
                                                                  timeout=3600).split())
        with open(json_path, encoding="utf-8") as f:
            texts = json.load(f)
        if (count, newest_len, oldest_len) != (n, len(texts[-1].encode()), len(texts[0].encode())):
            raise RuntimeError("copyq history of %d: holds %d items" % (n, count))
        self._shut(server, home)
        self.templates[n] = home

    def prepare(self, trial_dir, stored):
        home = os.path.join(trial_dir, "home")
        shutil.copytree(self.templates[stored or 0], home, symlinks=True)
        work = os.path.join(trial_dir, "work")
        os.makedirs(work)
        self.env = program_env(home, self.display)
        self.log = os.path.join(self.env["XDG_DATA_HOME"], "copyq", "copyq", "copyq.log")
        return ["unshare", "-n", self.exe], self.env, work

    def is_main_window(self, conn, window):
        return conn.window_class(window) == "copyq"

    def watch_capture(self, expected_bytes, timeout):
        """Starts a script inside the server that waits for the item count to grow."""
        script = subprocess.Popen([self.exe, "eval", "--", _PEER_WATCH, str(int(timeout * 1000))], env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if not select.select([script.stdout], [], [], 60)[0] or script.stdout.readline().strip() != b"armed":
            script.kill()
            script.wait()
            raise RuntimeError("copyq watch script did not start")
        watch = _ScriptWatch(script, expected_bytes, timeout)
        watch.start()
        return watch

    def change_mark(self):
        return int(self.cli("count"))

    def has_text(self, text):
        return self.cli("eval", "--", _PEER_HAS_TEXT, text).strip() == "yes"

    def texts(self):
        return json.loads(self.cli("eval", "--", _PEER_TEXTS, timeout=300))
