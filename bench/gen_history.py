#!/usr/bin/env python3
"""Writes a History.plist in the old binary layout of the browser's history file.

    gen_history.py OUT --entries N [--seed S] [--xml]

Entries carry the keys "" (the URL), "title", "lastVisitedDate" (seconds since 2001 as a
string), "visitCount" and "D"; some also "W", "redirectURLs" and "lastVisitWasFailure".
Titles mix ASCII, accented and astral characters, '&' and '<'. The same seed gives the same
file, so benchmarks and tests can regenerate it.
"""
import argparse
import plistlib
import random

WORDS = ["news", "mail", "maps", "docs", "shop", "blog", "wiki", "video", "photo", "music",
         "weather", "sport", "travel", "bank", "forum", "search", "code", "cloud", "games"]
TLDS = ["com", "org", "net", "de", "fr", "co.uk", "example"]
TITLE_BITS = ["Home", "Welcome", "R&D", "Caf\u00e9 cr\u00e8me", "a < b", "\u65e5\u672c\u8a9e",
              "Emoji \U0001F600", "Latest headlines", "Sign in", "Q&A", "\u00dcbersicht",
              "\"Quoted\"", "Page 2"]


def make_entry(rng, i):
    host = f"www.{rng.choice(WORDS)}{i % 997}.{rng.choice(TLDS)}"
    path = "/".join(rng.choice(WORDS) for _ in range(rng.randint(0, 3)))
    url = f"http{'s' if rng.random() < 0.7 else ''}://{host}/{path}"
    if rng.random() < 0.2:
        url += f"?q={rng.choice(WORDS)}&page={rng.randint(1, 9)}"
    visits = rng.randint(1, 500)
    when = 600_000_000 + rng.random() * 120_000_000
    entry = {
        "": url,
        "title": " ".join(rng.choice(TITLE_BITS) for _ in range(rng.randint(1, 3))),
        "lastVisitedDate": f"{when:.1f}",
        "visitCount": visits,
        "D": [rng.randint(0, 9) for _ in range(rng.randint(1, 3))],
    }
    if rng.random() < 0.1:
        entry["W"] = [rng.randint(0, 3)]
    if rng.random() < 0.1:
        entry["redirectURLs"] = [url + "/redirect"]
    if rng.random() < 0.05:
        entry["lastVisitWasFailure"] = True
    return entry


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--entries", type=int, default=40)
    ap.add_argument("--seed", type=int, default=2001)
    ap.add_argument("--xml", action="store_true", help="write the XML form instead")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    history = {
        "WebHistoryDates": [make_entry(rng, i) for i in range(args.entries)],
        "WebHistoryFileVersion": 1,
    }
    fmt = plistlib.FMT_XML if args.xml else plistlib.FMT_BINARY
    with open(args.out, "wb") as f:
        plistlib.dump(history, f, fmt=fmt)


if __name__ == "__main__":
    main()
