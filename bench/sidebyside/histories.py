"""Generated texts: stored histories for the start-up figures and the huge copies.

A history of n entries holds exactly 80 % short texts (20-200 characters, one line), 19 % texts
of 1-4 KB over several lines and 1 % texts of 100 KB, shuffled, each starting with its own
number so that no two are equal. The same seed gives the same texts.

Speed matters because a million entries are about 1.6 GB: the texts are cut at seeded offsets
out of two blocks of material made once, so each entry costs a few random numbers and a slice,
and the store is written in one transaction with journaling and syncing off.
"""

import json
import os
import random
import sqlite3

WORDS = ("the of and to in is you that it for on are as with be this have from or one had by not but what "
         "all were when your can said there use each which do how their if will up other about out many "
         "then them these so some would make like into time has look two more write see number way could "
         "people than first been call who now find long down day did get come made may part invoice "
         "meeting project budget report draft review release customer order account server config update "
         "deadline schedule monday thanks please attached regards note todo fix issue feature build test "
         "deploy branch merge commit version table column query index cache token session").split()
ACCENTED = ("café", "naïve", "Grüße", "Köln", "東京", "Ελλάδα", "Привет", "façade", "€12,50", "😀")
CODE = ("int", "void", "return", "const", "auto", "std::string", "nullptr", "if (", "} else {", "for (",
        "while (", "class", "struct", "public:", "emit", "SELECT * FROM", "WHERE id =")

SHORT, MEDIUM, LARGE = "short", "medium", "large"
LARGE_CHARS = 100 * 1024


def _material(rng, chars, with_lines):
    """A block of seeded text: words (a few accented ones) in one line or in lines of 20-100 chars."""
    parts, size, line = [], 0, 0
    line_end = rng.randint(20, 100)
    while size < chars:
        r = rng.random()
        word = rng.choice(ACCENTED) if r < 0.03 else rng.choice(CODE) if r < 0.10 else rng.choice(WORDS)
        line += len(word) + 1
        size += len(word) + 1
        if with_lines and line >= line_end:
            parts.append(word + ("\r\n" if rng.random() < 0.2 else "\n"))
            line, line_end = 0, rng.randint(20, 100)
        else:
            parts.append(word + " ")
    return "".join(parts)


class Corpus:
    """The texts of one seed; history(n) yields n entries, oldest first."""

    def __init__(self, seed):
        self.seed = seed
        rng = random.Random("material-%s" % seed)
        self.prose = _material(rng, 1 << 20, with_lines=False)
        self.lines = _material(rng, 2 << 20, with_lines=True)

    def kinds(self, n):
        rng = random.Random("kinds-%s-%d" % (self.seed, n))
        large = round(n * 0.01)
        medium = round(n * 0.19)
        kinds = [LARGE] * large + [MEDIUM] * medium + [SHORT] * (n - large - medium)
        rng.shuffle(kinds)
        return kinds

    def history(self, n):
        rng = random.Random("texts-%s-%d" % (self.seed, n))
        for i, kind in enumerate(self.kinds(n)):
            head = "%d " % (i + 1)
            if kind == SHORT:
                length, block = rng.randint(20, 200), self.prose
            elif kind == MEDIUM:
                length, block = rng.randint(1024, 4096), self.lines
            else:
                length, block = LARGE_CHARS, self.lines
            start = rng.randrange(len(block) - length)
            yield head + block[start:start + length - len(head)]

    def huge_text_file(self, path, size_bytes):
        """An ASCII text of many lines and exactly size_bytes bytes."""
        ascii_lines = self.lines.encode("ascii", "ignore")
        with open(path, "wb") as f:
            written = 0
            while written < size_bytes:
                chunk = ascii_lines[:size_bytes - written]
                f.write(chunk)
                written += len(chunk)


def write_store(path, texts):
    """Our program's store: table clipboard(text TEXT), rows in the order given. Returns (rows, bytes)."""
    if os.path.exists(path):
        os.unlink(path)
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode = OFF")
    db.execute("PRAGMA synchronous = OFF")
    db.execute("CREATE TABLE IF NOT EXISTS clipboard (text TEXT)")
    db.execute("BEGIN")
    db.executemany("INSERT INTO clipboard (text) VALUES (?)", ((t,) for t in texts))
    db.execute("COMMIT")
    rows = db.execute("SELECT count(*) FROM clipboard").fetchone()[0]
    db.close()
    return rows, os.path.getsize(path)


def write_json_list(path, texts):
    """The same texts as a JSON array, oldest first, for the peer's loader script."""
    with open(path, "w", encoding="utf-8") as f:
        json.dump(list(texts), f, ensure_ascii=False)
