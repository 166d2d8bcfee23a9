#!/usr/bin/env python3
"""Search benchmark: the search box's matcher over the URL and title of generated visits.

    bench/bench_search.py [--build build] [--rows 3000000] [--rounds 3] [--no-wine]

Writes ROWS generated rows (seed 7: URLs, a third with query strings whose '&' the cells hold as
"&amp;", titles mostly English, some Cyrillic, Greek, CJK, accented Latin and emoji, some with
references) and times, for each needle, a search of every row, a row matching when its URL or
its title does:

- ours: bench_search (bench/search_bench.cpp), the cells in memory as a table holds them, the
  median of three passes; natively, and the x86_64 Windows build under Wine (build/win64);
- Python: the same rows in lists, each cell's references decoded (html.unescape, for cells with
  a '&'), then casefold() and `in`: the plain way to the same answer (its count must equal
  ours);
- grep: `grep -i -c -F NEEDLE ROWS` as a whole process in a UTF-8 locale, which reads the file
  too, folds case its own simpler way and decodes nothing (its count is not compared).

The four take turns, ROUNDS times; the table gives medians and the median of the rounds' ratios.
"""
import argparse
import html
import os
import random
import shutil
import statistics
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


def shown(cell):
    return (html.unescape(cell) if "&" in cell else cell).casefold()


def python_peer(rows):
    result = {}
    for needle in NEEDLES:
        start = time.perf_counter()
        n = needle.strip().casefold()
        count = sum(1 for u, t in rows if n in shown(u) or n in shown(t))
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


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rows", type=int, default=3000000)
    parser.add_argument("--rounds", type=int, default=3)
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
    with open(rows_path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f]

    native_command = [os.path.join(args.build, "bin", "bench_search"), rows_path, needles_path,
                      "3"]
    wine_command = None
    exe = os.path.join(args.build, "win64", "bin", "bench_search.exe")
    if not args.no_wine and os.path.exists(exe) and shutil.which("wine"):
        wine_env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        WINEPREFIX=os.path.join(args.build, "wineprefix"))
        wine_command = ["wine", exe, "Z:" + rows_path, "Z:" + needles_path, "3"]

    # The four take turns, round after round, so that each round's ratios compare runs made
    # under the same load.
    runs = {"ours": [], "wine": [], "python": [], "grep": []}
    for _ in range(args.rounds):
        runs["ours"].append(parse(subprocess.run(native_command, stdout=subprocess.PIPE,
                                                 check=True).stdout))
        if wine_command:
            runs["wine"].append(parse(subprocess.run(wine_command, env=wine_env,
                                                     stdout=subprocess.PIPE, check=True).stdout))
        runs["python"].append(python_peer(rows))
        runs["grep"].append(grep_peer(rows_path))

    size = os.path.getsize(rows_path) / 1e6
    print("%d rows, %.0f MB of URL and title cells, %d rounds (medians; ratios are medians of "
          "the rounds' ratios)" % (args.rows, size, args.rounds))
    print("| needle | rows matched | ours (s) | ours under Wine (s) | Python (s) | grep -i (s) "
          "| ours/Python | ours/grep |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    failed = False
    for needle in NEEDLES:
        count = runs["ours"][0][needle][0]
        for name in ("ours", "wine", "python"):
            for run in runs[name]:
                if run[needle][0] != count:
                    failed = True
                    print("count differs for %r: %s gave %d, ours %d" % (
                        needle, name, run[needle][0], count))
        seconds = {name: [run[needle][1] for run in runs[name]] for name in runs}
        ratio = lambda peer: median([o / p for o, p in zip(seconds["ours"], seconds[peer])])
        print("| %s | %d | %.3f | %s | %.2f | %.2f | %.3f | %.3f |" % (
            needle, count, median(seconds["ours"]),
            "%.3f" % median(seconds["wine"]) if seconds["wine"] else "-",
            median(seconds["python"]), median(seconds["grep"]), ratio("python"), ratio("grep")))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
