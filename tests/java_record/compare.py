#!/usr/bin/env python3
"""compare.py OLD_DIR NEW_DIR: two transcripts of velmora_java_record, call by call.

Each directory holds transcript.txt (the recorder's standard error: the library's log lines, then
the call's own line "NNN what -> result") and the pictures it names. For every call whose return
value, GL state, picture or log lines differ, prints what differs; pictures by their largest
difference per channel, the pixels that differ and where they lie. Ends with a count.
"""

import re
import struct
import sys
from pathlib import Path

RECORD = re.compile(r"^(\d{3}) (.*) -> (.*)$")
DIGEST = re.compile(r"\b[0-9a-f]{16}\b")
TEMP = re.compile(r"/tmp/velmora-record[0-9]+")


def calls(directory):
    """[(number, what, result, [log lines before it])] in order."""
    out, logs = [], []
    for line in (Path(directory) / "transcript.txt").read_text(errors="replace").splitlines():
        m = RECORD.match(line)
        if m:
            out.append((int(m.group(1)), m.group(2), m.group(3), logs))
            logs = []
        else:
            logs.append(TEMP.sub("TEMP", line))
    if logs:
        out.append((len(out), "(after the last call)", "", logs))
    return out


def picture_difference(old, new, name, width):
    a = (Path(old) / name).read_bytes()
    b = (Path(new) / name).read_bytes()
    if name.endswith(".floats.rgba"):
        fa = struct.unpack(">%df" % (len(a) // 4), a)
        fb = struct.unpack(">%df" % (len(b) // 4), b)
        if len(fa) != len(fb):
            return "%d floats against %d" % (len(fa), len(fb))
        worst = max((abs(x - y) for x, y in zip(fa, fb) if x == x and y == y), default=0.0)
        nans = sum((x != x) != (y != y) for x, y in zip(fa, fb))
        changed = sum(1 for x, y in zip(fa, fb) if struct.pack(">f", x) != struct.pack(">f", y))
        return "%d of %d floats differ, largest %.3g%s" % (
            changed, len(fa), worst, ", NaN differs in %d" % nans if nans else "")
    if len(a) != len(b):
        return "sizes %d and %d bytes" % (len(a), len(b))
    pixels = len(a) // 4
    width = width or int(round(pixels ** 0.5))
    worst, changed, over2 = 0, 0, 0
    x0 = y0 = 1 << 30
    x1 = y1 = -1
    for i in range(pixels):
        d = max(abs(a[4 * i + c] - b[4 * i + c]) for c in range(4))
        if d:
            changed += 1
            over2 += d > 2
            worst = max(worst, d)
            x, y = i % width, i // width
            x0, y0, x1, y1 = min(x0, x), min(y0, y), max(x1, x), max(y1, y)
    if not changed:
        return "same pixels"
    return "max %d, %d of %d pixels differ (%d by more than 2), within x %d..%d y %d..%d" % (
        worst, changed, pixels, over2, x0, x1, y0, y1)


def main(old, new):
    a, b = calls(old), calls(new)
    differing = 0
    for i in range(max(len(a), len(b))):
        if i >= len(a) or i >= len(b):
            print("call %d only in one transcript" % i)
            differing += 1
            continue
        (n, what, ra, la), (_, what_b, rb, lb) = a[i], b[i]
        if what != what_b:
            print("%03d calls differ: %r / %r; the transcripts part here" % (n, what, what_b))
            differing += 1
            break
        notes = []
        ca, cb = DIGEST.sub("#", ra), DIGEST.sub("#", rb)
        if ca != cb:
            notes.append("result: %s\n         now %s" % (ca, cb))
        da, db = DIGEST.findall(ra), DIGEST.findall(rb)
        if da != db and len(da) == len(db) == 1:
            name = "p%03d.floats.rgba" % n if "floats" in ra else "p%03d.rgba" % n
            width = 256 if "smaller output picture" in what else None
            notes.append("picture: " + picture_difference(old, new, name, width))
        if la != lb:
            gone = [line for line in la if line not in lb]
            added = [line for line in lb if line not in la]
            notes.append("log: " + ("\n       ".join("- " + g for g in gone) + "\n       " if gone else "")
                         + "\n       ".join("+ " + a for a in added) if gone or added else "log: same lines, reordered")
        if notes:
            differing += 1
            print("%03d %s\n  %s" % (n, what, "\n  ".join(notes)))
    print("%d of %d calls differ" % (differing, max(len(a), len(b))))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
