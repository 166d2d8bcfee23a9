#!/usr/bin/env python3
"""Search benchmark: the search box's matcher over the URL and title of generated visits.

    bench/bench_search.py [--build build] [--rows 3000000] [--rounds 5] [--no-wine]

Writes ROWS generated rows (seed 7: URLs, a third with query strings whose '&' the cells hold as
"&amp;", titles mostly English, some Cyrillic, Greek, CJK, accented Latin and emoji, some with
references) and times, for each needle, a search of every row, a row matching when its URL or
its title does:

- ours: bench_search (bench/search_bench.cpp), the cells in memory as a table holds them, the
  median of ROUNDS rounds; natively, and the x86_64 Windows build under Wine;
- Python: the same rows in lists, each cell's references decoded (html.unescape, for cells with
  a '&'), then casefold() and `in`: the plain way to the same answer, one round (its count must
  equal ours);
- grep: `grep -i -c -F NEEDLE ROWS` as a whole process in a UTF-8 locale, which reads the file
  too, folds case its own simpler way and decodes nothing (its count is not compared).
"""
import argparse
import html
import os
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NEEDLES = ["wikipedia", "ПОИСК", "straße", "café", "tom & jerry", "zqxj"]

WORDS = ("news world home search results page video music about contact login account help "
         "blog article review guide how to best new free online download support store cart "
         "weather map photos travel recipe sports game football market price report data").split()
CYRILLIC = "поиск новости погода карта главная музыка видео почта работа книги".split()
GREEK = "αναζήτηση ειδήσεις καιρός χάρτης αρχική μουσική σοφος Ελλάδα".split()
CJK = "検索 ニュース 天気 地図 音楽 動画 新闻 搜索 天气 地图 뉴스 검색".split()
LATIN = "café Straße Ärger Crème brûlée Ñandú Łódź Økonomi façade naïve".split()
EMOJI = ["😀", "🎉", "🔥", "★"]
DOMAINS = (["wikipedia.org", "example.com", "yandex.ru", "news.ycombinator.com", "github.com",
            "mail.google.com", "youtube.com", "bbc.co.uk", "lemonde.fr", "spiegel.de"] +
           ["site%d.example.net" % i for i in range(190)])


def title(rng):
    r = rng.random()
    if r < 0.05:
        return ""
    if r < 0.13:
        return "Tom &amp; Jerry %s" % rng.choice(WORDS).title()
    if r < 0.21:
        words = CYRILLIC
    elif r < 0.25:
        words = GREEK
    elif r < 0.29:
        words = CJK
    elif r < 0.33:
        words = LATIN
    else:
        words = WORDS
    text = " ".join(rng.choice(words) for _ in range(rng.randint(2, 8)))
    if rng.random() < 0.02:
        text += " " + rng.choice(EMOJI)
    return text[:1].upper() + text[1:]


def url(rng):
    path = "/".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
    u = "https://www.%s/%s" % (rng.choice(DOMAINS), path)
    if rng.random() < 0.33:
        u += "?id=%d&amp;lang=en&amp;ref=%s" % (rng.randint(1, 10 ** 6), rng.choice(WORDS))
    elif rng.random() < 0.05:
        u += "/%D0%BF%D0%BE%D0%B8%D1%81%D0%BA"
    return u


def write_rows(path, count):
    rng = random.Random(7)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for _ in range(count):
            f.write("%s\t%s\n" % (url(rng), title(rng)))


def parse(output):
    result = {}
    for line in output.decode("utf-8").splitlines():
        needle, count, seconds = line.split("\t")
        result[needle] = (int(count), float(seconds))
    return result


def python_peer(rows_path):
    with open(rows_path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f]
    result = {}
    for needle in NEEDLES:
        start = time.perf_counter()
        n = needle.strip().casefold()
        count = 0
        for u, t in rows:
            if ("&" in u and n in html.unescape(u).casefold()) or n in u.casefold() and "&" not in u:
                count += 1
            elif n in (html.unescape(t) if "&" in t else t).casefold():
                count += 1
        result[needle] = (count, time.perf_counter() - start)
    return result


def grep_peer(rows_path):
    result = {}
    env = dict(os.environ, LC_ALL="C.UTF-8")
    for needle in NEEDLES:
        start = time.perf_counter()
        out = subprocess.run(["grep", "-i", "-c", "-F", "--", needle, rows_path], env=env,
                             stdout=subprocess.PIPE).stdout
        result[needle] = (int(out), time.perf_counter() - start)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rows", type=int, default=3000000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--no-wine", action="store_true")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    work = os.path.join(args.build, "bench-search")
    os.makedirs(work, exist_ok=True)
    rows_path = os.path.join(work, "rows-%d.tsv" % args.rows)
    if not os.path.exists(rows_path):
        write_rows(rows_path + ".part", args.rows)
        os.replace(rows_path + ".part", rows_path)
    needles_path = os.path.join(work, "needles.txt")
    with open(needles_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(NEEDLES))

    native = parse(subprocess.run(
        [os.path.join(args.build, "bin", "bench_search"), rows_path, needles_path,
         str(args.rounds)], stdout=subprocess.PIPE, check=True).stdout)
    wine = {}
    exe = os.path.join(args.build, "win64", "bin", "bench_search.exe")
    if not args.no_wine and os.path.exists(exe) and shutil.which("wine"):
        env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                   WINEPREFIX=os.path.join(args.build, "wineprefix"))
        wine = parse(subprocess.run(["wine", exe, "Z:" + rows_path, "Z:" + needles_path,
                                     str(args.rounds)], env=env, stdout=subprocess.PIPE,
                                    check=True).stdout)
    python = python_peer(rows_path)
    grep = grep_peer(rows_path)

    size = os.path.getsize(rows_path) / 1e6
    print("%d rows, %.0f MB of URL and title cells" % (args.rows, size))
    print("| needle | rows matched | ours (s) | ours under Wine (s) | Python (s) | grep -i (s) "
          "| ours/Python | ours/grep |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    failed = False
    for needle in NEEDLES:
        count, ours = native[needle]
        if python[needle][0] != count or (needle in wine and wine[needle][0] != count):
            failed = True
            print("count differs for %r: ours %d, Wine %s, Python %d" % (
                needle, count, wine.get(needle, ("-",))[0], python[needle][0]))
        print("| %s | %d | %.3f | %s | %.2f | %.2f | %.3f | %.3f |" % (
            needle, count, ours, "%.3f" % wine[needle][1] if needle in wine else "-",
            python[needle][1], grep[needle][1], ours / python[needle][1], ours / grep[needle][1]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
