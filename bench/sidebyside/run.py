#!/usr/bin/env python3
"""Our program beside the peer clipboard manager, measured from outside the same way.

Both run one at a time under a private Xvfb, each trial in a fresh temporary folder, alternating
A B A B so that the noise of a shared machine falls on both. Printed per figure: the median with
the range of each program, and ours/peer of the medians where both held the same history.

  capture latency   clipboard owned by the copying program -> the text is in the history
  bursts            200 texts at 100, 20 and 5 ms: captured, in order, the last one kept
  start-up          start -> main window mapped, first ping answered, memory of the process tree,
                    with stored histories (the peer holds at most its cap)
  huge copies       10 and 50 MB: capture time, longest unanswered _NET_WM_PING, peak memory

Python 3 standard library; Xvfb, xclip, unshare, libX11 and libXfixes; copyq for the peer.
Nothing outside its temporary folder is touched.
"""

import argparse
import contextlib
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import histories  # noqa: E402
import procs as procs_mod  # noqa: E402
import x11  # noqa: E402
from programs import Copyq, Snippora, log_tail, wait_until_taken_in  # noqa: E402

now = time.perf_counter
T0 = now()
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def say(message):
    print("[%7.1fs] %s" % (now() - T0, message), file=sys.stderr, flush=True)


class Session:
    """The temporary folder, Xvfb, the harness's X connection and the clipboard setter."""

    def __init__(self, args):
        self.args = args
        self.procs = procs_mod.Processes()
        self.root = tempfile.mkdtemp(prefix="snippora-sidebyside-", dir=args.tmp)
        self.display = x11.start_xvfb(self.procs, os.path.join(self.root, "xvfb.log"))
        self.conn = x11.Connection(self.display, watch_clipboard=True)
        self.owner = x11.ClipboardOwner(self.display)
        self.owner.start()
        self.trials = 0
        say("Xvfb on %s, temporary folder %s" % (self.display, self.root))

    def close(self):
        self.owner.stop()
        self.conn.close()
        self.procs.end_all()
        if self.args.keep_tmp:
            say("kept " + self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def _wait_for_owner(self, since, timeout):
        deadline = since + timeout
        while now() < deadline:
            owned = next((t for t, owner in self.conn.owners if owner), None)
            if owned is not None:
                return owned
            self.conn.pump(0.05)
        raise RuntimeError("the clipboard never changed owner")

    def offer(self, text, timeout=10):
        """Puts a short text on the clipboard from inside the harness; returns (offered, owned) times."""
        self.conn.pump(0)
        self.conn.owners.clear()
        offered = now()
        self.owner.offer(text)
        return offered, self._wait_for_owner(offered, timeout)

    def copy(self, data=None, path=None, timeout=120):
        """Puts a text on the clipboard with xclip; returns (spawned, owned) times.

        `owned` is when the X server told us that the clipboard has a new owner: xclip's
        foreground process exits before its background child has sent the request.
        """
        self.conn.pump(0)
        self.conn.owners.clear()
        env = dict(os.environ, DISPLAY=self.display)
        spawned = now()
        xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"] + ([path] if path else []), env=env,
                                 stdin=subprocess.PIPE if data is not None else subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if data is not None:
            xclip.stdin.write(data)
            xclip.stdin.close()
        owned = self._wait_for_owner(spawned, timeout)
        xclip.wait(timeout)
        return spawned, owned

    @contextlib.contextmanager
    def trial(self, program, stored=0, timeout=60.0):
        """Starts `program` in a fresh folder and waits for its main window; yields a Run.

        A start that fails (exit, time-out, memory limit) yields a Run whose `failed` says why.
        """
        # Each trial starts with an empty clipboard: no earlier xclip, no text of the harness.
        self.procs.end_strays()
        self.owner.release()
        self.trials += 1
        folder = os.path.join(self.root, "trial-%03d-%s" % (self.trials, program.name))
        os.makedirs(folder)
        cmd, env, cwd = program.prepare(folder, stored)
        run = Run(program, stored)
        over_limit = []

        def give_up():
            if proc.poll() is not None:
                return True
            memory = procs_mod.tree_memory_mb(proc.pid)
            if memory and memory["rss_mb"] > self.args.memory_limit_mb:
                over_limit.append(memory["rss_mb"])
                return True
            return False

        self.conn.forget_maps()
        with open(os.path.join(folder, "stdout"), "wb") as out, open(os.path.join(folder, "stderr"), "wb") as err:
            started = now()
            proc = self.procs.spawn(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        run.proc = proc
        try:
            mapped, run.window = self.conn.wait_for_map(program.is_main_window, timeout, give_up)
            if mapped is None:
                run.failed = ("over the memory limit (%.0f MB)" % over_limit[0] if over_limit else
                              "exited with %s" % proc.returncode if proc.poll() is not None else
                              "no main window within %.0f s" % timeout)
                run.figures["gave_up_s"] = now() - started
            else:
                run.figures["mapped_s"] = mapped - started
                run.figures["memory_at_map"] = procs_mod.tree_memory_mb(proc.pid)
                answer = self.conn.ping(run.window, timeout)
                run.figures["answered_s"] = (now() - started) if answer is not None else None
            yield run
        finally:
            self.procs.end(proc.pid)
            self.procs.end_strays()
            if not self.args.keep_tmp:
                shutil.rmtree(folder, ignore_errors=True)


class Run:
    def __init__(self, program, stored):
        self.program, self.stored = program, stored
        self.proc = self.window = self.failed = None
        self.figures = {}


class Bench:
    def __init__(self, session, programs, corpus, args):
        self.s, self.programs, self.corpus, self.args = session, programs, corpus, args
        self.records = []
        self.notes = []

    def record(self, test, run, case, rep, values):
        entry = {"test": test, "program": run.program.name, "case": case, "rep": rep,
                 "stored": run.stored, "failed": run.failed, "values": values}
        self.records.append(entry)
        if run.failed:
            say("%s %s %s rep %d: %s" % (test, run.program.name, case, rep, run.failed))
        return entry

    def warm_up(self):
        """One unrecorded start of each program, so the first measured one does not load from disk."""
        for program in self.programs:
            with self.s.trial(program, timeout=self.args.start_timeout) as run:
                say("warm-up %s: %s" % (program.name, run.failed or "window after %.0f ms" %
                                        (1000 * run.figures["mapped_s"])))

    def latency(self):
        a = self.args
        for rep in range(a.reps):
            for program in self.programs:
                with self.s.trial(program, timeout=a.start_timeout) as run:
                    values = {"latency_s": [], "owner_after_spawn_s": [], "wrong": 0, "missed": 0}
                    for i in range(-a.warmup, a.latency_samples if not run.failed else -a.warmup):
                        text = ("latency %s rep %d sample %d: %s" % (program.name, rep, i, next(
                            self.corpus.history(1)))).encode()
                        watch = program.watch_capture(text, a.capture_timeout)
                        spawned, owned = self.s.copy(text)
                        seen, ok = watch.result(a.capture_timeout + 5)
                        if i >= 0:
                            values["owner_after_spawn_s"].append(owned - spawned)
                            values["latency_s"].append(seen - owned if seen else None)
                            values["missed"] += seen is None
                            values["wrong"] += seen is not None and not ok
                            if seen is None or not ok:
                                values.setdefault("log_tails", []).append(log_tail(program))
                        time.sleep(a.pause)
                    self.record("latency", run, {}, rep, values)
                    got = [v for v in values["latency_s"] if v is not None]
                    say("latency %s rep %d: median %s ms" % (program.name, rep, "%.1f" % (
                        1000 * statistics.median(got)) if got else "-"))

    def burst(self):
        a = self.args
        for interval in a.burst_intervals:
            for rep in range(a.reps):
                for program in self.programs:
                    with self.s.trial(program, timeout=a.start_timeout) as run:
                        values = self._one_burst(program, interval, rep) if not run.failed else {}
                        self.record("burst", run, {"interval_ms": interval}, rep, values)

    def _one_burst(self, program, interval, rep):
        a = self.args
        tag = "burst %d ms rep %d" % (interval, rep)
        texts = ["%s #%03d %s" % (tag, i, t[:60]) for i, t in enumerate(self.corpus.history(a.burst_count))]
        step = interval / 1000.0
        owned_at = []
        next_slot = now() + 0.2
        for text in texts:
            while now() < next_slot:
                time.sleep(min(0.001, max(0.0, next_slot - now())))
            _sent, owned = self.s.copy(text.encode()) if a.burst_copier == "xclip" else self.s.offer(text)
            owned_at.append(owned)
            # The next copy is due one interval after this one, or at once when xclip was slower.
            next_slot += step
        wait_until_taken_in(program, texts[-1], a.settle, a.burst_limit)
        kept = [t for t in program.texts() if t.startswith(tag + " #")]
        order = [int(t[len(tag) + 2:len(tag) + 5]) for t in kept]
        gaps = [b - c for c, b in zip(owned_at, owned_at[1:])]
        # The same text twice in a row is a duplicate, not a step back.
        values = {"sent": len(texts), "captured": len(set(order)), "duplicates": len(order) - len(set(order)),
                  "in_order": all(x <= y for x, y in zip(order, order[1:])),
                  "last_kept": len(texts) - 1 in order,
                  "interval_s": statistics.median(gaps) if gaps else None,
                  "longest_gap_s": max(gaps) if gaps else None, "order": order}
        say("burst %s %d ms rep %d: %d of %d, %s, last %s, sent every %.1f ms" % (
            program.name, interval, rep, values["captured"], values["sent"],
            "in order" if values["in_order"] else "out of order", "kept" if values["last_kept"] else "lost",
            1000 * (values["interval_s"] or 0)))
        return values

    def prepare_histories(self):
        """Writes each stored history once: our store per size, the peer's up to its cap."""
        store_dir = os.path.join(self.s.root, "histories")
        os.makedirs(store_dir, exist_ok=True)
        for size in self.args.sizes:
            for program in self.programs:
                n = program.holds(size)
                if n in program.templates:
                    continue
                t = now()
                if isinstance(program, Snippora):
                    path = os.path.join(store_dir, "clipboard-%d.db" % n)
                    rows, size_bytes = histories.write_store(path, self.corpus.history(n))
                    note = "store of %d entries, %.1f MB, written in %.1f s" % (rows, size_bytes / 1e6, now() - t)
                    program.add_history(n, path)
                else:
                    path = os.path.join(store_dir, "peer-%d.json" % n)
                    histories.write_json_list(path, self.corpus.history(n))
                    written = now() - t
                    t = now()
                    program.add_history(n, path)
                    note = "peer's history of %d texts, %.1f MB, written in %.1f s, loaded in %.1f s" % (
                        n, os.path.getsize(path) / 1e6, written, now() - t)
                self.notes.append(note)
                say(note)

    def startup(self):
        a = self.args
        self.prepare_histories()
        for size in a.sizes:
            for rep in range(a.reps):
                for program in self.programs:
                    stored = program.holds(size)
                    with self.s.trial(program, stored, timeout=a.start_timeout) as run:
                        values = dict(run.figures)
                        if not run.failed:
                            time.sleep(a.settle)
                            values["memory_settled"] = procs_mod.tree_memory_mb(run.proc.pid)
                        self.record("startup", run, {"size": size}, rep, values)
                        if not run.failed:
                            say("start %s %d stored rep %d: mapped %.0f ms, %.0f MB" % (
                                program.name, stored, rep, 1000 * values["mapped_s"],
                                values["memory_at_map"]["rss_mb"]))

    def huge(self):
        a = self.args
        for mb in a.huge_mb:
            path = os.path.join(self.s.root, "huge-%d.txt" % mb)
            self.corpus.huge_text_file(path, mb * 1024 * 1024)
            with open(path, "rb") as f:
                data = f.read()
            for rep in range(a.huge_reps):
                for program in self.programs:
                    with self.s.trial(program, timeout=a.start_timeout) as run:
                        values = self._one_huge(run, path, data) if not run.failed else {}
                        self.record("huge", run, {"mb": mb}, rep, values)

    def _one_huge(self, run, path, data):
        a = self.args
        pinger = x11.Pinger(self.s.display, run.window, a.ping_every)
        pinger.start()
        watch = run.program.watch_capture(data, a.huge_timeout)
        _spawned, owned = self.s.copy(path=path)
        seen, ok = watch.result(a.huge_timeout + 5)
        time.sleep(a.after_capture)  # the list shows the new entry after it is stored
        pinger.stop()
        values = {"captured": bool(seen and ok), "capture_s": seen - owned if seen else None,
                  "longest_unanswered_s": pinger.longest_s(), "pings": len(pinger.round_trips),
                  "memory": procs_mod.tree_memory_mb(run.proc.pid), "alive": run.proc.poll() is None}
        if not values["captured"]:
            values["log_tail"] = log_tail(run.program)
        say("huge %s %d MB: %s in %s s, longest unanswered ping %s ms" % (
            run.program.name, len(data) >> 20, "captured" if values["captured"] else "NOT captured",
            "%.2f" % values["capture_s"] if seen else "-",
            "%.0f" % (1000 * values["longest_unanswered_s"]) if pinger.round_trips else "-"))
        return values


# --- the table


def _median_text(values, scale, digits):
    got = [v * scale for v in values if v is not None]
    if not got:
        return "-", None
    med = statistics.median(got)
    text = "%.*f" % (digits, med)
    if len(got) > 1:
        text += " (%.*f-%.*f)" % (digits, min(got), digits, max(got))
    if len(got) < len(values):
        text += " %d failed" % (len(values) - len(got))
    return text, med


def _select(records, test, **case):
    return [r for r in records if r["test"] == test and all(r["case"].get(k) == v for k, v in case.items())]


def build_table(records, names, settle):
    """Rows of (figure, {program: cell}, ratio)."""
    rows = []

    def numbers(title, picked, get, scale=1.0, digits=1, ratio=True):
        cells, medians = {}, {}
        for name in names:
            values = []
            for r in picked:
                if r["program"] == name:
                    v = None if r["failed"] else get(r["values"])
                    values.extend(v if isinstance(v, list) else [v])
            cells[name], medians[name] = _median_text(values, scale, digits) if values else ("-", None)
        stored = {r["stored"] for r in picked}
        shown = ""
        if ratio and len(names) == 2 and len(stored) == 1 and None not in medians.values() and medians[names[1]]:
            shown = "%.2f" % (medians[names[0]] / medians[names[1]])
        rows.append((title, cells, shown))

    def counts(title, picked, key):
        cells = {}
        for name in names:
            mine = [r for r in picked if r["program"] == name]
            cells[name] = "%d of %d runs" % (sum(1 for r in mine if r["values"].get(key)), len(mine)) if mine else "-"
        rows.append((title, cells, ""))

    lat = _select(records, "latency")
    if lat:
        numbers("capture latency, ms", lat, lambda v: v["latency_s"], 1000)
        numbers("  xclip spawned -> owner, ms", lat, lambda v: v["owner_after_spawn_s"], 1000, ratio=False)
        if any(r["values"].get("missed") or r["values"].get("wrong") for r in lat):
            numbers("  texts missed or wrong, per run", lat, lambda v: v["missed"] + v["wrong"], 1, 0, ratio=False)
    for interval in sorted({r["case"]["interval_ms"] for r in _select(records, "burst")}, reverse=True):
        picked = _select(records, "burst", interval_ms=interval)
        sent = next((r["values"]["sent"] for r in picked if r["values"]), 0)
        numbers("burst %d ms: captured of %d" % (interval, sent), picked, lambda v: v.get("captured"), 1, 0)
        numbers("burst %d ms: duplicate rows" % interval, picked, lambda v: v.get("duplicates"), 1, 0, ratio=False)
        counts("burst %d ms: in order" % interval, picked, "in_order")
        counts("burst %d ms: last text kept" % interval, picked, "last_kept")
        numbers("burst %d ms: sent every, ms" % interval, picked, lambda v: v.get("interval_s"), 1000, ratio=False)
    for size in sorted({r["case"]["size"] for r in _select(records, "startup")}):
        picked = _select(records, "startup", size=size)
        held = sorted({(r["program"], r["stored"]) for r in picked if r["stored"] != size})
        label = "start, %s stored" % format(size, ",") + "".join(
            " (%s holds %s)" % (name, format(n, ",")) for name, n in held)
        numbers(label + ": window mapped, ms", picked, lambda v: v.get("mapped_s"), 1000, 0)
        numbers(label + ": first ping answered, ms", picked, lambda v: v.get("answered_s"), 1000, 0)
        numbers(label + ": RSS once mapped, MB", picked,
                lambda v: (v.get("memory_at_map") or {}).get("rss_mb"), 1, 0)
        numbers(label + ": RSS %g s later, MB" % settle, picked,
                lambda v: (v.get("memory_settled") or {}).get("rss_mb"), 1, 0)
    for mb in sorted({r["case"]["mb"] for r in _select(records, "huge")}):
        picked = _select(records, "huge", mb=mb)
        counts("copy %d MB: captured intact" % mb, picked, "captured")
        numbers("copy %d MB: capture, s" % mb, picked, lambda v: v.get("capture_s"), 1, 2)
        numbers("copy %d MB: longest unanswered ping, ms" % mb, picked,
                lambda v: v.get("longest_unanswered_s"), 1000, 0)
        numbers("copy %d MB: peak RSS, MB" % mb, picked, lambda v: (v.get("memory") or {}).get("peak_mb"), 1, 0)
    return rows



def print_table(rows, names, out=sys.stdout):
    heads = ["figure"] + names + (["ours/peer"] if len(names) == 2 else [])
    lines = [[title] + [cells.get(n, "-") for n in names] + ([ratio] if len(names) == 2 else [])
             for title, cells, ratio in rows]
    widths = [max(len(str(c)) for c in column) for column in zip(heads, *lines)]
    fmt = lambda cells: "  ".join(str(c).ljust(w) for c, w in zip(cells, widths)).rstrip()  # noqa: E731
    print(fmt(heads), file=out)
    print(fmt(["-" * w for w in widths]), file=out)
    for line in lines:
        print(fmt(line), file=out)


def print_report(result, out=sys.stdout):
    m = result["machine"]
    print("\nmachine: %s CPUs, load average %.2f at start, %.2f at end; %s" % (
        m["cpus"], m["load_start"], m["load_end"], m["kernel"]), file=out)
    print("arguments: %s" % (" ".join(result["argv"]) or "(defaults)"), file=out)
    for name, about in result["programs"].items():
        print("%s: %s" % (name, about), file=out)
    for note in result["notes"]:
        print("history: " + note, file=out)
    print(file=out)
    names = list(result["programs"])
    print_table(build_table(result["records"], names, result["settings"]["settle"]), names, out)
    for r in result["records"]:
        if r["failed"]:
            print("failed: %s %s %s rep %d (%s stored): %s" % (r["program"], r["test"], r["case"], r["rep"],
                                                                 format(r["stored"], ","), r["failed"]), file=out)


# --- options and main


def _numbers(text):
    return [int(x) for x in text.split(",") if x]


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    p.add_argument("--programs", default="snippora,copyq", help="which to run, in A,B order")
    p.add_argument("--tests", default="latency,burst,startup,huge", help="comma list")
    p.add_argument("--snippora-bin", default=os.path.join(REPO, "build-bench", "bin", "snippora"))
    p.add_argument("--reps", type=int, default=3, help="trials per program and case")
    p.add_argument("--latency-samples", type=int, default=10, help="captures timed per latency trial")
    p.add_argument("--warmup", type=int, default=2, help="captures before the timed ones")
    p.add_argument("--pause", type=float, default=0.3, help="seconds between latency samples")
    p.add_argument("--capture-timeout", type=float, default=10.0)
    p.add_argument("--burst-intervals", type=_numbers, default="100,20,5", help="ms, comma list")
    p.add_argument("--burst-count", type=int, default=200)
    p.add_argument("--burst-limit", type=float, default=60.0,
                   help="seconds a program may take to take a burst in, after the last copy")
    p.add_argument("--burst-copier", choices=("harness", "xclip"), default="harness",
                   help="who owns the clipboard in a burst: the harness itself, or one xclip per text")
    p.add_argument("--sizes", type=_numbers, default="1000,10000,100000,1000000",
                   help="stored history sizes for start-up, comma list")
    p.add_argument("--start-timeout", type=float, default=900.0, help="seconds a start may take")
    p.add_argument("--memory-limit-mb", type=float, default=12000.0,
                   help="a start whose process tree grows past this is stopped and reported")
    p.add_argument("--settle", type=float, default=3.0,
                   help="seconds of quiet that end a burst; memory is read again this long after the map")
    p.add_argument("--huge-mb", type=_numbers, default="10,50", help="comma list")
    p.add_argument("--huge-reps", type=int, default=2)
    p.add_argument("--huge-timeout", type=float, default=300.0)
    p.add_argument("--after-capture", type=float, default=3.0, help="seconds pinging goes on after a huge capture")
    p.add_argument("--ping-every", type=float, default=0.01, help="seconds between pings")
    p.add_argument("--seed", default="1")
    p.add_argument("--tmp", default=None, help="folder for the temporary folder (a million entries take 3+ GB)")
    p.add_argument("--keep-tmp", action="store_true")
    p.add_argument("--json", help="write the raw numbers to this file")
    p.add_argument("--report", metavar="JSON", help="print the table of an earlier --json file and stop")
    a = p.parse_args(argv)
    a.programs = [x for x in a.programs.split(",") if x]
    a.tests = [x for x in a.tests.split(",") if x]
    for t in a.tests:
        if t not in ("latency", "burst", "startup", "huge"):
            p.error("unknown test " + t)
    for name in a.programs:
        if name not in ("snippora", "copyq"):
            p.error("unknown program " + name)
    return a


def check_tools(a):
    needed = ["Xvfb", "xclip", "unshare"] + (["copyq"] if "copyq" in a.programs else [])
    missing = [t for t in needed if not shutil.which(t)]
    if missing:
        raise SystemExit("missing: " + " ".join(missing))
    if subprocess.run(["unshare", "-n", "true"]).returncode != 0:
        raise SystemExit("`unshare -n` is needed to keep the programs off the network")
    if "snippora" in a.programs and not os.access(a.snippora_bin, os.X_OK):
        raise SystemExit("not an executable: " + a.snippora_bin)


def main(argv=None):
    a = parse_args(sys.argv[1:] if argv is None else argv)
    if a.report:
        with open(a.report) as f:
            print_report(json.load(f))
        return 0
    check_tools(a)
    result = {"machine": {"cpus": os.cpu_count(), "kernel": platform.release(), "load_start": os.getloadavg()[0]},
              "settings": vars(a), "argv": sys.argv[1:] if argv is None else argv, "programs": {}, "notes": [], "records": []}
    session = Session(a)
    bench = None
    rc = 0
    try:
        t = now()
        corpus = histories.Corpus(a.seed)
        say("text material made in %.1f s" % (now() - t))
        programs = []
        for name in a.programs:
            if name == "snippora":
                programs.append(Snippora(a.snippora_bin, session.display))
                result["programs"][name] = a.snippora_bin
            else:
                peer = Copyq(session.procs, session.root, session.display, say)
                peer.setup()
                programs.append(peer)
                result["programs"][name] = "%s, holds at most %d items" % (peer.version, peer.cap)
        bench = Bench(session, programs, corpus, a)
        bench.warm_up()
        for test in a.tests:
            getattr(bench, test)()
    except KeyboardInterrupt:
        say("interrupted")
        rc = 130
    finally:
        session.close()
    if bench:
        result["records"], result["notes"] = bench.records, bench.notes
    result["machine"]["load_end"] = os.getloadavg()[0]
    if a.json:
        with open(a.json, "w") as f:
            json.dump(result, f, indent=1)
    print_report(result)
    return rc


if __name__ == "__main__":
    sys.exit(main())
