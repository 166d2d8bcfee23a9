#!/usr/bin/env python3
"""Checks our converter (bin/plutil) against Python's plistlib, an independent implementation.

Random property lists (seeded, so every run checks the same ones) are written in binary form
by plistlib and converted by ours:

1. Where the two XML layouts agree, our text must equal plistlib's own XML byte for byte,
   both from the binary file and from plistlib's XML file (with its keys in file order).
2. For every value, reading our XML back with plistlib must give the value we started from,
   and the binary and XML files must convert to the same text.

Where the layouts differ, by design (we write what the platform's converter writes):
- reals: we write printf's "%.17g" (0.1 -> 0.10000000000000001, 1.0 -> 1) with "0.0",
  "+infinity", "-infinity" and "nan"; plistlib writes Python's repr (0.1, 1.0, inf);
- dates: both write whole seconds; we round down the binary file's seconds, plistlib first
  rounds them to microseconds, so times within half a microsecond below a whole second differ;
- data from the sixth nesting level down (5 tabs and more): our base64 lines never get shorter
  than 40 columns, plistlib's shrink to 36 and below (both: 76 columns less 8 per tab);
- keys with characters U+E000..U+FFFF next to characters above U+FFFF: we sort by UTF-16
  code units (the pairs first), plistlib by code points;
- strings with a carriage return: we write it raw; plistlib writes a line feed, and when it
  reads our XML its XML parser turns the carriage return into a line feed too;
- control characters other than tab and line feed: we write them raw; plistlib refuses them;
- UIDs: we write the CF$UID dictionary; plistlib has no XML form for them.
"""
import datetime
import math
import os
import plistlib
import random
import subprocess
import sys
import tempfile

BIN_DIR = os.environ.get("WG_BIN_DIR") or (sys.argv[1] if len(sys.argv) > 1 else "")
PLUTIL = os.path.join(BIN_DIR, "plutil")
EPOCH = datetime.datetime(2001, 1, 1)

# Characters on which both layouts agree, and the extra ones where they do not.
AGREE_CHARS = list("abcXYZ09 &<>\"';\t\n") + ["\u00e9", "\u00df", "\u65e5", "\u07ff", "\u0800",
                                                 "\ud7ff", "\U0001F600", "\U00010348", "\U0010FFFF"]
HIGH_BMP_CHARS = ["\ue000", "\uffee", "\ufffd", "\uff21"]
INTEGERS = [0, 1, -1, 255, 256, 65535, 65536, 2**31, 2**32 - 1, 2**32, 2**63 - 1, -2**63,
            2**63, 2**64 - 1, -12345678901]

failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what[:2000], file=sys.stderr)


def text(rng, chars, long_ok=True):
    n = rng.choice([0, 1, 2, 5, 12, 40])
    if long_ok and rng.random() < 0.01:
        n = 70000  # long enough to be written in pieces
    return "".join(rng.choice(chars) for _ in range(n))


def value(rng, indent, agree):
    """A random value whose text will stand at `indent` tabs."""
    chars = AGREE_CHARS if agree else AGREE_CHARS + HIGH_BMP_CHARS
    kinds = ["str", "str", "int", "bool"]
    # Data deeper than four tabs is laid out differently.
    if not agree or indent <= 4:
        kinds.append("data")
    if not agree:
        kinds += ["real", "date"]
    if indent < 9:
        kinds += ["array", "dict", "dict"]
    kind = rng.choice(kinds)
    if kind == "str":
        return text(rng, chars)
    if kind == "int":
        return rng.choice(INTEGERS + [rng.randint(-2**40, 2**40)])
    if kind == "bool":
        return rng.random() < 0.5
    if kind == "data":
        return bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 2, 3, 56, 57, 58, 200])))
    if kind == "real":
        return rng.choice([0.0, -0.0, 1.0, 0.1, -2.5, 1e300, 1e-300, 5e-324, math.inf, -math.inf,
                           rng.uniform(-1e6, 1e6)])
    if kind == "date":
        seconds = rng.randint(-60_000_000_000, 200_000_000_000)
        return EPOCH + datetime.timedelta(seconds=seconds)
    if kind == "array":
        return [value(rng, indent + 1, agree) for _ in range(rng.randint(0, 4))]
    d = {}
    for _ in range(rng.randint(0, 5)):
        d[text(rng, chars, long_ok=False)] = value(rng, indent + 1, agree)
    return d


def plist(rng, agree):
    root = rng.random()
    if root < 0.45:
        return {text(rng, AGREE_CHARS, False): value(rng, 1, agree) for _ in range(rng.randint(0, 6))}
    if root < 0.9:
        return [value(rng, 1, agree) for _ in range(rng.randint(0, 6))]
    return value(rng, 0, agree)


def convert(data, folder, name):
    src = os.path.join(folder, name)
    dst = src + ".out.xml"
    with open(src, "wb") as f:
        f.write(data)
    run = subprocess.run([PLUTIL, "-convert", "xml1", "-s", "-o", dst, src], capture_output=True)
    if run.returncode != 0:
        fail(f"{name}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
        return None
    with open(dst, "rb") as f:
        out = f.read()
    os.remove(src)
    os.remove(dst)
    return out


def expected_value(v):
    """What plistlib reads back from our XML for a value it wrote in binary."""
    if isinstance(v, plistlib.UID):
        return {"CF$UID": v.data}
    if isinstance(v, dict):
        return {k: expected_value(x) for k, x in v.items()}
    if isinstance(v, list):
        return [expected_value(x) for x in v]
    if isinstance(v, datetime.datetime):
        return v.replace(microsecond=0)
    return v


def same_value(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same_value(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    return type(a) is type(b) and a == b


def check_agreeing(rng, folder, count):
    for i in range(count):
        v = plist(rng, agree=True)
        peer_xml = plistlib.dumps(v, fmt=plistlib.FMT_XML, sort_keys=True)
        # Binary with the keys in insertion order, so ours has to sort them.
        binary = plistlib.dumps(v, fmt=plistlib.FMT_BINARY, sort_keys=False)
        ours = convert(binary, folder, f"agree{i}.plist")
        if ours is not None and ours != peer_xml:
            fail(f"agree{i}: binary input differs from plistlib's XML\n--- ours\n{ours.decode()}\n--- plistlib\n{peer_xml.decode()}")
        unsorted_xml = plistlib.dumps(v, fmt=plistlib.FMT_XML, sort_keys=False)
        ours = convert(unsorted_xml, folder, f"agree{i}.xml")
        if ours is not None and ours != peer_xml:
            fail(f"agree{i}: XML input differs from plistlib's XML\n--- ours\n{ours.decode()}\n--- plistlib\n{peer_xml.decode()}")


def check_values(rng, folder, count):
    for i in range(count):
        v = plist(rng, agree=False)
        binary = plistlib.dumps(v, fmt=plistlib.FMT_BINARY, sort_keys=False)
        ours = convert(binary, folder, f"value{i}.plist")
        if ours is None:
            continue
        back = plistlib.loads(ours)
        if not same_value(back, expected_value(v)):
            fail(f"value{i}: plistlib reads back another value\n{v!r}\n{back!r}")
        from_xml = convert(plistlib.dumps(v, fmt=plistlib.FMT_XML, sort_keys=False), folder, f"value{i}.xml")
        if from_xml is not None and from_xml != ours:
            fail(f"value{i}: binary and XML input convert differently\n{ours.decode()}\n{from_xml.decode()}")


def check_documented_differences(folder):
    """Each documented difference, shown once, so a change on either side is noticed."""
    def ours_of(v, name):
        return convert(plistlib.dumps(v, fmt=plistlib.FMT_BINARY), folder, name).decode()

    def body(xml):
        return xml.split('<plist version="1.0">\n', 1)[1].rsplit("</plist>", 1)[0]

    cases = [
        ([0.1, 1.0, math.inf, -math.inf, -0.0],
         "<array>\n\t<real>0.10000000000000001</real>\n\t<real>1</real>\n\t<real>+infinity</real>\n"
         "\t<real>-infinity</real>\n\t<real>0.0</real>\n</array>\n"),
        ({"\ue000": 1, "\U0001F600": 2},
         "<dict>\n\t<key>\U0001F600</key>\n\t<integer>2</integer>\n\t<key>\ue000</key>\n\t<integer>1</integer>\n</dict>\n"),
        ("a\rb\r\nc", "<string>a\rb\r\nc</string>\n"),
        (plistlib.UID(42), "<dict>\n\t<key>CF$UID</key>\n\t<integer>42</integer>\n</dict>\n"),
        (EPOCH - datetime.timedelta(microseconds=500000), "<date>2000-12-31T23:59:59Z</date>\n"),
    ]
    for i, (v, want) in enumerate(cases):
        got = body(ours_of(v, f"diff{i}.plist"))
        if got != want:
            fail(f"documented difference {i}: got\n{got}\nwant\n{want}")
    # Data six levels down: lines of 40 columns here, 36 in plistlib's layout.
    deep = [[[[[[bytes(range(100))]]]]]]
    ours = body(ours_of(deep, "deepdata.plist"))
    lines = [l for l in ours.split("\n") if l.startswith("\t" * 6) and not l.strip().startswith("<")]
    if [len(l.strip()) for l in lines] != [40, 40, 40, 16]:
        fail(f"deep data lines: {[len(l.strip()) for l in lines]}")
    if plistlib.loads(ours_of(deep, "deepdata2.plist").encode()) != deep:
        fail("deep data does not read back")
    # plistlib reads our raw carriage returns as XML prescribes, as line feeds.
    if plistlib.loads(ours_of("a\rb", "cr.plist").encode()) != "a\nb":
        fail("carriage return read back by plistlib")


def check_history(folder):
    """A generated history: equal to plistlib's XML (no reals, dates or deep data in it)."""
    gen = os.path.join(os.environ.get("WG_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                       "bench", "gen_history.py")
    path = os.path.join(folder, "History.plist")
    subprocess.run([sys.executable, gen, path, "--entries", "500", "--seed", "5"], check=True)
    with open(path, "rb") as f:
        binary = f.read()
    ours = convert(binary, folder, "history.plist")
    if ours != plistlib.dumps(plistlib.loads(binary), fmt=plistlib.FMT_XML):
        fail("history: differs from plistlib's XML")


def main():
    if not os.access(PLUTIL, os.X_OK):
        print(f"peer_check: no converter at {PLUTIL} (set WG_BIN_DIR)", file=sys.stderr)
        return 1
    rng = random.Random(20011)
    with tempfile.TemporaryDirectory() as folder:
        check_agreeing(rng, folder, 300)
        check_values(rng, folder, 300)
        check_documented_differences(folder)
        check_history(folder)
    checks = 300 + 300 + 1 + 1
    print(f"peer_check: {checks - min(len(failures), checks)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
