#!/usr/bin/env python3
"""The release zips as a Windows user gets them.

    release_test.py VERSION NATIVE_EXPORTER

Environment (set by CTest): WG_SOURCE_DIR, WG_WIN64_BIN, WG_WIN32_BIN, WG_WINEPREFIX.

Zips the build tree's programs with the packaging step itself, unpacks the win64 zip into an
empty folder and runs its wayglean-export.exe under Wine on the sample history: the report
must be the one the native exporter writes. Every program of both zips may import system DLLs
only (those of a fresh Windows system folder, no compiler runtime), the win32 programs must be
32-bit, and the texts must have Windows line ends.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

EXPECTED = {"Wayglean.exe", "plutil.exe", "wayglean-export.exe", "wayglean-carve.exe", "README.txt",
            "LICENSE.txt"}
PROGRAMS = sorted(name for name in EXPECTED if name.endswith(".exe"))
I386, AMD64 = 0x14C, 0x8664
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def pe_machine(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ":
        return None
    (offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[offset:offset + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, offset + 4)[0]


def imported_dlls(objdump, path):
    result = subprocess.run([objdump, "-p", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = result.stdout.decode(errors="replace") if result.returncode == 0 else ""
    return re.findall(r"^\s*DLL Name: (\S+)", out, re.M)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    version, native_exporter = sys.argv[1:3]
    src = os.environ["WG_SOURCE_DIR"]
    prefix = os.environ["WG_WINEPREFIX"]
    builds = {"win64": os.environ["WG_WIN64_BIN"], "win32": os.environ["WG_WIN32_BIN"]}
    history = os.path.join(src, "resources", "sample", "History.plist")

    work = tempfile.mkdtemp(prefix="wg-release-")
    dist = os.path.join(work, "dist")
    subprocess.run([sys.executable, os.path.join(src, "scripts", "make_dist.py"),
                    "--version", version, "--source", src, "--out", dist]
                   + ["%s=%s" % item for item in builds.items()], check=True)

    # The win64 zip, unpacked where nothing else is, exports the sample history under Wine.
    unpacked = {}
    for arch in builds:
        archive = os.path.join(dist, "Wayglean-%s-%s.zip" % (version, arch))
        check(os.path.isfile(archive), "no %s" % archive)
        folder = os.path.join(work, arch)
        os.mkdir(folder)
        with zipfile.ZipFile(archive) as z:
            check(set(z.namelist()) == EXPECTED, "%s holds %s" % (arch, sorted(z.namelist())))
            z.extractall(folder)
        unpacked[arch] = folder
        for text in ("README.txt", "LICENSE.txt"):
            with open(os.path.join(folder, text), "rb") as f:
                data = f.read()
            check(data.count(b"\n") > 3 and data.count(b"\n") == data.count(b"\r\n"),
                  "%s %s: not CR LF throughout" % (arch, text))
            check(b"@WG_VERSION@" not in data, "%s %s: placeholder left" % (arch, text))
        with open(os.path.join(folder, "README.txt"), "rb") as f:
            check(f.readline().strip() == ("Wayglean " + version).encode(),
                  "%s README.txt does not start with the version" % arch)

    expected_report = os.path.join(work, "native.csv")
    subprocess.run([native_exporter, "--format", "csv", "-o", expected_report, history],
                   check=True, env=dict(os.environ, TZ="UTC"))
    report = os.path.join(work, "wine.csv")
    exporter = os.path.join(unpacked["win64"], "wayglean-export.exe")
    result = subprocess.run(
        [os.path.join(src, "tests", "win", "run-wine.sh"), prefix, exporter,
         "--format", "csv", "-o", windows_path(report), windows_path(history)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
        env=dict(os.environ, TZ="UTC"))
    check(result.returncode == 0, "wayglean-export.exe exit %d: %s"
          % (result.returncode, result.stderr.decode(errors="replace")))
    if os.path.isfile(report):
        with open(report, "rb") as a, open(expected_report, "rb") as b:
            got, want = a.read(), b.read()
        check(got == want, "the zip's exporter wrote %d bytes, the native one %d" % (len(got), len(want)))
        check(want.count(b"\r\n") > 10, "the native report has too few rows to tell")
    else:
        check(False, "wayglean-export.exe wrote no report")

    # Static programs: each import is a DLL that a Windows system folder holds of itself.
    system = {name.lower() for name in os.listdir(os.path.join(prefix, "drive_c", "windows", "system32"))}
    runtime = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread|libssp|libatomic)", re.I)
    for arch, objdump, machine in (("win64", "x86_64-w64-mingw32-objdump", AMD64),
                                   ("win32", "i686-w64-mingw32-objdump", I386)):
        for program in PROGRAMS:
            path = os.path.join(unpacked[arch], program)
            check(pe_machine(path) == machine, "%s %s: machine %s, expected 0x%x"
                  % (arch, program, pe_machine(path) and hex(pe_machine(path)), machine))
            dlls = imported_dlls(objdump, path)
            check(dlls, "%s %s: no imports read" % (arch, program))
            for dll in dlls:
                check(not runtime.match(dll) and dll.lower() in system,
                      "%s %s imports %s, not a system DLL" % (arch, program, dll))

    if failures:
        print("%d failure(s); files kept in %s" % (len(failures), work))
        return 1
    subprocess.run(["rm", "-rf", work])
    print("release: both zips hold the six files, the win64 exporter works from a clean folder,"
          " imports are system DLLs only, win32 programs are 32-bit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
