#!/usr/bin/env python3
"""The committed case-folding table against the Python that runs this test: the table's text is
what core/casefold_gen.py writes now (else the Unicode data moved on, and the script's message
says so), and the C++ folding of every code point, one to a line, is Python's str.casefold()."""
import os
import subprocess
import sys

source = os.environ["WG_SOURCE_DIR"]
program = os.path.join(os.environ["WG_BIN_DIR"], "casefold_filter")

check = subprocess.run([sys.executable, os.path.join(source, "core", "casefold_gen.py"), "--check"])
if check.returncode != 0:
    sys.exit(1)

chars = [chr(cp) for cp in range(0x110000) if not 0xD800 <= cp <= 0xDFFF]
expected = "\n".join(c.casefold() for c in chars).encode()
got = subprocess.run([program], input="\n".join(chars).encode(), stdout=subprocess.PIPE,
                     check=True).stdout
if got != expected:
    got_lines, expected_lines = got.split(b"\n"), expected.split(b"\n")
    for c, g, e in zip(chars, got_lines, expected_lines):
        if g != e:
            print("U+%04X folds to %r, Python gives %r" % (ord(c), g, e))
            break
    else:
        print("output has %d lines for %d characters" % (len(got_lines), len(chars)))
    sys.exit(1)

# Bytes that begin no character stand for U+FFFD each, and do not swallow what follows.
broken = b"A\x80B\xc3C\xed\xa0\x80D\xf4\x90\x80\x80E\xc0\xafF"
expected = "a\ufffdb\ufffdc\ufffd\ufffd\ufffdd\ufffd\ufffd\ufffd\ufffde\ufffd\ufffdf".encode()
got = subprocess.run([program], input=broken, stdout=subprocess.PIPE, check=True).stdout
if got != expected:
    print("broken UTF-8 folds to %r, expected %r" % (got, expected))
    sys.exit(1)
print("all %d code points fold as Python folds them" % len(chars))
