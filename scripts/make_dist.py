#!/usr/bin/env python3
"""Writes the release zips from built Windows programs.

    make_dist.py --version V --source SRC --out DIR ARCH=BIN_DIR...

For each ARCH=BIN_DIR, DIR/Wayglean-V-ARCH.zip holds BIN_DIR's four programs, the Windows
README (resources/release/README.txt) and the licence, the two texts with CR LF line ends so
that Notepad shows their lines. scripts/package.sh builds the programs and calls this through
the build's `dist` target; the release test calls it on the build tree's programs.
"""
import argparse
import os
import sys
import tempfile
import time
import zipfile

PROGRAMS = ("Wayglean.exe", "plutil.exe", "wayglean-export.exe", "wayglean-carve.exe")


def windows_text(path, version):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("@WG_VERSION@", version)
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def write_zip(target, bin_dir, texts):
    missing = [p for p in PROGRAMS if not os.path.isfile(os.path.join(bin_dir, p))]
    if missing:
        sys.exit(f"make_dist: {', '.join(missing)} not found in {bin_dir}")
    # Written aside and renamed, so a zip under the release name is always whole.
    fd, partial = tempfile.mkstemp(dir=os.path.dirname(target), suffix=".part")
    os.close(fd)
    try:
        with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
            for program in PROGRAMS:
                z.write(os.path.join(bin_dir, program), program)
            now = time.localtime()[:6]
            for name, data in texts.items():
                info = zipfile.ZipInfo(name, now)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                z.writestr(info, data)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(partial, 0o666 & ~umask)  # as any file written here, not mkstemp's private mode
        os.replace(partial, target)
    finally:
        if os.path.exists(partial):
            os.remove(partial)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("builds", nargs="+", metavar="ARCH=BIN_DIR")
    args = parser.parse_args()

    texts = {
        "README.txt": windows_text(os.path.join(args.source, "resources", "release", "README.txt"),
                                   args.version),
        "LICENSE.txt": windows_text(os.path.join(args.source, "LICENSE"), args.version),
    }
    os.makedirs(args.out, exist_ok=True)
    for build in args.builds:
        arch, sep, bin_dir = build.partition("=")
        if not sep or not arch or not bin_dir:
            parser.error(f"expected ARCH=BIN_DIR, got '{build}'")
        target = os.path.join(args.out, f"Wayglean-{args.version}-{arch}.zip")
        write_zip(target, bin_dir, texts)
        print(target)


if __name__ == "__main__":
    main()
