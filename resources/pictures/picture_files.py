"""The icon and bitmap files, written byte by byte with exactly the bit depths the program's
resources need."""

import struct
import zlib


def png_bytes(cv):
    raw = bytearray()
    for y in range(cv.h):
        raw.append(0)
        for x in range(cv.w):
            raw.extend(cv.rgba8(x, y))

    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', cv.w, cv.h, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def dib_icon_bytes(cv):
    """One icon image: a 32-bit DIB (height doubled for the AND mask) and its mask."""
    w, h = cv.w, cv.h
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    mask_stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        mrow = bytearray(mask_stride)
        for x in range(w):
            r, g, b, a = cv.rgba8(x, y)
            xor.extend((b, g, r, a))
            if a == 0:
                mrow[x // 8] |= 0x80 >> (x % 8)
        mask.extend(mrow)
    return header + bytes(xor) + bytes(mask)


def write_ico(path, canvases):
    images = []
    for cv in canvases:
        data = png_bytes(cv) if cv.w >= 256 else dib_icon_bytes(cv)
        images.append((cv.w, cv.h, data))
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for w, h, data in images:
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


def write_bmp(path, cv, bits):
    """A 24-bit or 32-bit (alpha 255 everywhere, BI_RGB) bottom-up bitmap."""
    w, h = cv.w, cv.h
    bpp = bits // 8
    stride = ((w * bits + 31) // 32) * 4
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b, _ = cv.rgba8(x, y)
            row.extend((b, g, r) if bpp == 3 else (b, g, r, 255))
        row.extend(b'\0' * (stride - len(row)))
        pixels.extend(row)
    _write_bmp_file(path, w, h, bits, b'', pixels)


SORT_PALETTE = [
    (192, 192, 192),   # ground: becomes COLOR_3DFACE under LR_LOADMAP3DCOLORS
    (74, 84, 94),      # the arrow
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (255, 255, 255),
]


def write_bmp4(path, pixels, palette):
    h = len(pixels)
    w = len(pixels[0])
    stride = ((w * 4 + 31) // 32) * 4
    data = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            row[x // 2] |= (pixels[y][x] & 0xF) << (4 if x % 2 == 0 else 0)
        data.extend(row)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    _write_bmp_file(path, w, h, 4, table, data, colours=16)


def _write_bmp_file(path, w, h, bits, table, pixels, colours=0):
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(pixels), 2835, 2835, colours, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(head + info + table + pixels)
