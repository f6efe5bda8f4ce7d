"""Processes the harness starts, and their memory.

The harness makes itself a child subreaper: what its children leave behind (xclip's background
owner of the clipboard, above all) is re-parented to it, so it can be found and ended by PID
like everything else it started. Nothing else on the machine is ever signalled.
"""

import ctypes
import os
import signal
import subprocess
import time

PR_SET_CHILD_SUBREAPER = 36


def _stat(pid):
    """(state, parent pid) of a process, or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            fields = f.read().decode("latin-1")
    except OSError:
        return None
    after_name = fields[fields.rfind(")") + 2:].split()
    return after_name[0], int(after_name[1])


def _children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            st = _stat(int(entry))
            if st and st[1] == pid:
                found.append(int(entry))
    return found


def process_tree(pid):
    """pid and its living descendants, parents first."""
    tree, todo = [], [pid]
    while todo:
        p = todo.pop(0)
        st = _stat(p)
        if st is None or st[0] == "Z":
            continue
        tree.append(p)
        todo.extend(_children(p))
    return tree


def _status_kb(pid, keys=("VmRSS", "VmHWM")):
    values = dict.fromkeys(keys, 0)
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key = line.split(":", 1)[0]
                if key in values:
                    values[key] = int(line.split()[1])
    except OSError:
        return None
    return values


def tree_memory_mb(pid):
    """Resident and peak resident memory summed over the process tree, in MB (None if gone)."""
    rss = hwm = 0
    found = False
    for p in process_tree(pid):
        kb = _status_kb(p)
        if kb:
            found = True
            rss += kb["VmRSS"]
            hwm += kb["VmHWM"]
    return {"rss_mb": rss / 1024.0, "peak_mb": hwm / 1024.0} if found else None


class Processes:
    def __init__(self):
        self.me = os.getpid()
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise SystemExit("cannot become a child subreaper; orphaned helpers could not be ended")
        self.started = {}  # pid -> Popen

    def spawn(self, cmd, **kw):
        p = subprocess.Popen(cmd, **kw)
        self.started[p.pid] = p
        return p

    def end(self, pid, grace=5.0):
        """SIGTERM to pid and its descendants, SIGKILL to what is left after grace seconds."""
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            living = process_tree(pid)
            if not living:
                break
            for p in reversed(living):
                try:
                    os.kill(p, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + wait
            while time.monotonic() < deadline and any(_stat(p) and _stat(p)[0] != "Z" for p in living):
                self._collect()
                time.sleep(0.02)
        self._collect()

    def end_strays(self):
        """Ends the orphans re-parented to the harness (not the processes it keeps running)."""
        for pid in _children(self.me):
            if pid not in self.started:
                self.end(pid, grace=1.0)
        self._collect()

    def end_all(self):
        for pid in sorted(self.started, reverse=True):
            self.end(pid, grace=3.0)
        self.end_strays()

    def _collect(self):
        """Waits for exited children: Popen objects of ours, and zombie orphans."""
        for pid, p in list(self.started.items()):
            if p.poll() is not None:
                del self.started[pid]
        for pid in _children(self.me):
            if pid not in self.started and (_stat(pid) or ("?",))[0] == "Z":
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
