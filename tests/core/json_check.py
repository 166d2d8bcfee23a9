#!/usr/bin/env python3
"""The JSON writer's output read back by Python's json, strictly, as UTF-8: every code point comes
back as itself, broken UTF-8 still makes valid JSON and UTF-8, and integers and doubles come
back as the very same values (the double's bits are written beside it)."""
import json
import math
import os
import struct
import subprocess
import sys

program = os.path.join(os.environ["WG_BIN_DIR"], "json_sample")
output = subprocess.run([program], stdout=subprocess.PIPE, check=True).stdout
text = output.decode("utf-8")  # strict: fails on any byte that is not UTF-8
blocks = doubles = broken = integers = 0
for number, line in enumerate(text.split("\n")[:-1], 1):
    record = json.loads(line)
    if "first" in record:
        first = record["first"]
        expected = "".join(chr(cp) for cp in range(first, first + 256)
                           if not 0xD800 <= cp <= 0xDFFF)
        if record["s"] != expected:
            sys.exit("line %d: the block from U+%04X reads back otherwise" % (number, first))
        blocks += 1
    elif "broken" in record:
        if not record["broken"].startswith("a") or "\ufffd" not in record["broken"]:
            sys.exit("line %d: %r" % (number, record["broken"]))
        broken += 1
    elif "d" in record:
        value = struct.unpack("<d", bytes.fromhex(record["bits"])[::-1])[0]
        got = record["d"]
        if math.isnan(value) or math.isinf(value):
            ok = got is None
        else:
            ok = isinstance(got, (int, float)) and float(got) == value and \
                math.copysign(1, float(got)) == math.copysign(1, value)
        if not ok:
            sys.exit("line %d: %r reads back as %r" % (number, value, got))
        bits = int(record["bits"], 16)
        if record["i"] != bits - (1 << 64 if bits >> 63 else 0):
            sys.exit("line %d: integer %r" % (number, record["i"]))
        doubles += 1
    else:
        if record["i"] != int(record["bits"]):
            sys.exit("line %d: integer %r" % (number, record["i"]))
        integers += 1
print("%d blocks of code points, %d broken texts, %d doubles, %d integers read back" % (
    blocks, broken, doubles, integers))
