#!/usr/bin/env python3
"""Opens reports where their users meet them: the HTML report in a real browser (headless
Chromium), the XML report in a real XML parser.

    report_readers_test.py html|xml REPORT_FIXTURE_WRITER
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SKIP = 77

# Cells as the table holds them (XML references undecoded), and what a reader must show.
ROWS = [
    ("http://a.example/?x=1&amp;y=2", "R&amp;D", "12", "18-12-2019  14:28:43"),
    ("http://b.example/", "", "", ""),
    ("http://c.example/caf\u00e9", "a &lt; b &gt; c \u2013 Caf\u00e9 \U0001F600", "7",
     "01-01-2001  00:00:00"),
    ("http://d.example/%s", "100%", "3", "02-02-2002  02:02:02"),
]
SHOWN = [
    ("http://a.example/?x=1&y=2", "R&D", "12", "18-12-2019  14:28:43"),
    ("http://b.example/", "", "", ""),
    ("http://c.example/caf\u00e9", "a < b > c \u2013 Caf\u00e9 \U0001F600", "7",
     "01-01-2001  00:00:00"),
    ("http://d.example/%s", "100%", "3", "02-02-2002  02:02:02"),
]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def write_report(writer, folder, fmt):
    rows = os.path.join(folder, "rows.tsv")
    with open(rows, "w", encoding="utf-8", newline="\n") as f:
        for row in ROWS:
            f.write("\t".join(row) + "\n")
    out = os.path.join(folder, "report." + fmt)
    subprocess.run([writer, fmt, out, rows], check=True)
    return out


class TableRows(html.parser.HTMLParser):
    """Collects each table row of the page: its class and its cells' texts."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.rows = []
        self._cell = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append({"class": dict(attrs).get("class"), "cells": [], "kinds": []})
        elif tag in ("td", "th"):
            self._cell = ""
            self.rows[-1]["kinds"].append(tag)
        elif tag == "title":
            self._in_title = True

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self.rows[-1]["cells"].append(self._cell)
            self._cell = None
        elif tag == "title":
            self._in_title = False

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        elif self._in_title:
            self.title += data


def check_html(writer, folder):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("SKIP: no chromium")
        sys.exit(SKIP)
    report = write_report(writer, folder, "html")
    profile = os.path.join(folder, "profile")
    dom = subprocess.run(
        [browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run",
         "--user-data-dir=" + profile, "--dump-dom", "file://" + report],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True).stdout
    page = TableRows()
    page.feed(dom.decode("utf-8"))

    check(page.title == "Safari Browser History Report by Wayglean", "title: %r" % page.title)
    check(len(page.rows) == 1 + len(ROWS), "rows in the DOM: %d" % len(page.rows))
    header = page.rows[0]
    check(header["kinds"] == ["th"] * 5, "header cells: %r" % header["kinds"])
    check(header["cells"] == ["Index", "Website Title", "Visited Count", "Visited Date",
                              "Website URL"], "header texts: %r" % header["cells"])
    for i, (row, shown) in enumerate(zip(page.rows[1:], SHOWN)):
        url, title, visits, date = shown
        check(row["class"] == ("firstrow" if i % 2 == 0 else "secondrow"),
              "row %d class %r" % (i, row["class"]))
        check(row["kinds"] == ["td"] * 5, "row %d cells %r" % (i, row["kinds"]))
        check(row["cells"] == [str(i + 1), title, visits, date, url],
              "row %d shows %r" % (i, row["cells"]))


def check_xml(writer, folder):
    report = write_report(writer, folder, "xml")
    with open(report, "rb") as f:
        raw = f.read()
    check(raw.startswith(b"<?xml") and raw.endswith(b"</history_list>"), "document bounds")
    root = ET.fromstring(raw)
    check(root.tag == "history_list", "root %r" % root.tag)
    sites = root.findall("website")
    check(len(sites) == len(ROWS) and len(root) == len(ROWS), "website elements: %d" % len(sites))
    for site, shown in zip(sites, SHOWN):
        check([c.tag for c in site] == ["website_url", "website_title", "visits", "visited_date"],
              "children %r" % [c.tag for c in site])
        check([c.text or "" for c in site] == list(shown), "texts %r" % [c.text for c in site])
    # The comments stand before the root, outside the parsed tree.
    prolog = raw[:raw.index(b"<history_list>")].decode("utf-8")
    check("<!-- Safari History Report generated by Wayglean -->" in prolog, "first comment")
    check("<!-- For latest version visit " in prolog, "second comment")


def main():
    mode, writer = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="wg-readers-") as folder:
        {"html": check_html, "xml": check_xml}[mode](writer, folder)
    print("PASS")


if __name__ == "__main__":
    main()
