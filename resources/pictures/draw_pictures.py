#!/usr/bin/env python3
"""Draws every icon and bitmap of Wayglean into this folder.

    python3 resources/pictures/draw_pictures.py [--out DIR] [--preview DIR]

The shapes are described as signed distance functions and rasterised here, so every size is
drawn afresh (no scaling of a big master) and the small button icons stay crisp. Only the
banner's lettering is rasterised by ImageMagick (`convert`), which also writes the optional
PNG previews. The icon and bitmap files themselves are written by this script, so their bit
depths are exactly the ones the program's resources need.

Every picture is drawn for the display scales the program meets most: an icon holds its
96-DPI size first (the size the program takes as its own) and then that size at 125%, 150%,
175% and 200%; the bitmaps come for 100%, 150% (_150) and 200% (_200). The program takes the
image made for its DPI, or the next larger one resampled.

    app.ico          program icon: 256 (PNG), 128, 64, 48, 40, 32, 24, 20, 16, 32 bits (the
                     window's icons at 100% to 200%)
    history_row.ico       list row icon: 24 at each scale, and 32 (the size LoadIcon asks for)
    <button>[_disabled|_hover].ico   the button's size at each scale, 32 bits
    banner.bmp            745 x 110, 32 bits, opaque (and _150, _200)
    about.bmp             64 x 64, 24 bits (and _150, _200)
    launch_website.bmp    13 x 13, 24 bits, white ground (menu check pictures are ANDed)
                          (and _150, _200)
    sort_ascending.bmp, sort_descending.bmp   14 x 14, 16 colours, 192 grey ground so that
                          LR_LOADMAP3DCOLORS turns the ground into the header's face colour
                          (at other scales the program draws the same arrow itself)

Pure Python 3 with the standard library; no third-party modules.
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------------------------
# Colours (r, g, b, a), 0..1
# ---------------------------------------------------------------------------------------------


def rgb(hexstr, a=1.0):
    hexstr = hexstr.lstrip('#')
    return (int(hexstr[0:2], 16) / 255.0, int(hexstr[2:4], 16) / 255.0,
            int(hexstr[4:6], 16) / 255.0, a)


def mix(c0, c1, t):
    t = 0.0 if t < 0 else 1.0 if t > 1 else t
    return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(4))


def linear(x0, y0, x1, y1, c0, c1):
    """A paint that runs from c0 at (x0, y0) to c1 at (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    n = dx * dx + dy * dy or 1.0

    def paint(x, y):
        return mix(c0, c1, ((x - x0) * dx + (y - y0) * dy) / n)
    return paint


def radial(cx, cy, r, c0, c1):
    def paint(x, y):
        return mix(c0, c1, math.hypot(x - cx, y - cy) / r)
    return paint


# Wayglean's palette: a deep teal-blue for the brand, warm amber for folders and accents,
# green for "save", red for "remove", slate for hands and lines.
BRAND_LIGHT = rgb('#2fb3d6')
BRAND = rgb('#1787b8')
BRAND_DARK = rgb('#0d5a86')
DIAL_TOP = rgb('#ffffff')
DIAL_BOTTOM = rgb('#e4eef4')
SLATE = rgb('#23364a')
ACCENT = rgb('#f39221')
AMBER_LIGHT = rgb('#ffd66e')
AMBER = rgb('#f3b12f')
AMBER_DARK = rgb('#b87a10')
GREEN = rgb('#2fa84f')
GREEN_DARK = rgb('#1d7a37')
RED = rgb('#e0493b')
RED_DARK = rgb('#a8271c')
PAPER = rgb('#ffffff')
PAPER_EDGE = rgb('#8a9aa8')
LINE = rgb('#9fb3c4')
WHITE = rgb('#ffffff')

# ---------------------------------------------------------------------------------------------
# Shapes: signed distance in pixels (negative inside) plus a bounding box
# ---------------------------------------------------------------------------------------------


class Shape:
    def __init__(self, fn, box):
        self.fn = fn
        self.box = box  # x0, y0, x1, y1 (floats)

    def __or__(self, other):
        a, b = self.fn, other.fn
        return Shape(lambda x, y: min(a(x, y), b(x, y)), _union_box(self.box, other.box))

    def __and__(self, other):
        a, b = self.fn, other.fn
        return Shape(lambda x, y: max(a(x, y), b(x, y)), _inter_box(self.box, other.box))

    def __sub__(self, other):
        a, b = self.fn, other.fn
        return Shape(lambda x, y: max(a(x, y), -b(x, y)), self.box)

    def grow(self, d):
        f = self.fn
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: f(x, y) - d, (x0 - d, y0 - d, x1 + d, y1 + d))

    def outline(self, width):
        """A stroke of the given width centred on the edge."""
        f = self.fn
        h = width / 2.0
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: abs(f(x, y)) - h, (x0 - h, y0 - h, x1 + h, y1 + h))

    def inner_outline(self, width):
        """A stroke of the given width just inside the edge."""
        f = self.fn
        return Shape(lambda x, y: max(f(x, y), -f(x, y) - width), self.box)


def _union_box(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def _inter_box(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ellipse(cx, cy, rx, ry):
    # An approximation good enough for strokes and fills at icon sizes.
    k = min(rx, ry)

    def fn(x, y):
        u, v = (x - cx) / rx, (y - cy) / ry
        return (math.hypot(u, v) - 1.0) * k
    return Shape(fn, (cx - rx, cy - ry, cx + rx, cy + ry))


def rect(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0, (y1 - y0) / 2.0

    def fn(x, y):
        qx = abs(x - cx) - hx + r
        qy = abs(y - cy) - hy + r
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return Shape(fn, (x0, y0, x1, y1))


def segment(ax, ay, bx, by, width):
    """A capsule: the segment a-b with round ends."""
    h = width / 2.0
    dx, dy = bx - ax, by - ay
    n = dx * dx + dy * dy or 1e-9

    def fn(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / n
        t = 0.0 if t < 0 else 1.0 if t > 1 else t
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - h
    return Shape(fn, (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h))


def polygon(points):
    pts = list(points)
    n = len(pts)

    def fn(x, y):
        d = float('inf')
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            e2 = ex * ex + ey * ey or 1e-9
            t = (wx * ex + wy * ey) / e2
            t = 0.0 if t < 0 else 1.0 if t > 1 else t
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (yi > y) != (yj > y) and x < xi + (y - yi) * (xj - xi) / (yj - yi):
                inside = not inside
            j = i
        return -d if inside else d
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(fn, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, r, width, a0, a1):
    """A stroke along the circle from angle a0 to a1 (degrees, counter-clockwise on screen,
    0 = right), with square ends."""
    h = width / 2.0
    span = (a1 - a0) % 360.0
    ends = []
    for a in (a0, a1):
        t = math.radians(a)
        ux, uy = math.cos(t), -math.sin(t)
        ends.append((cx + ux * (r - h), cy + uy * (r - h), cx + ux * (r + h), cy + uy * (r + h)))

    def fn(x, y):
        ang = math.degrees(math.atan2(-(y - cy), x - cx))
        if (ang - a0) % 360.0 <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - h
        best = float('inf')
        for (px, py, qx, qy) in ends:
            dx, dy = qx - px, qy - py
            t = ((x - px) * dx + (y - py) * dy) / (dx * dx + dy * dy or 1e-9)
            t = 0.0 if t < 0 else 1.0 if t > 1 else t
            best = min(best, math.hypot(x - px - dx * t, y - py - dy * t))
        return best
    R = r + h
    return Shape(fn, (cx - R, cy - R, cx + R, cy + R))


def polar(cx, cy, r, deg):
    t = math.radians(deg)
    return cx + r * math.cos(t), cy - r * math.sin(t)


# ---------------------------------------------------------------------------------------------
# Canvas: premultiplied RGBA floats, painted with coverage taken from a shape's distance
# ---------------------------------------------------------------------------------------------


class Canvas:
    def __init__(self, w, h, ground=None):
        self.w, self.h = w, h
        if ground is None:
            self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]
        else:
            r, g, b, a = ground
            self.px = [[r * a, g * a, b * a, a] for _ in range(w * h)]

    def _span(self, box):
        x0 = max(0, int(math.floor(box[0] - 1)))
        y0 = max(0, int(math.floor(box[1] - 1)))
        x1 = min(self.w, int(math.ceil(box[2] + 1)))
        y1 = min(self.h, int(math.ceil(box[3] + 1)))
        return x0, y0, x1, y1

    def fill(self, shape, paint, opacity=1.0):
        x0, y0, x1, y1 = self._span(shape.box)
        fn = shape.fn
        solid = not callable(paint)
        for y in range(y0, y1):
            py = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                px = x + 0.5
                cov = 0.5 - fn(px, py)
                if cov <= 0.0:
                    continue
                if cov > 1.0:
                    cov = 1.0
                c = paint if solid else paint(px, py)
                self._over(row + x, c, c[3] * cov * opacity)

    def fill_mask(self, mask, paint, dx=0, dy=0, opacity=1.0):
        """Paints through a coverage grid (list of rows of 0..1) placed at (dx, dy)."""
        solid = not callable(paint)
        for my, mrow in enumerate(mask):
            y = my + dy
            if y < 0 or y >= self.h:
                continue
            for mx, cov in enumerate(mrow):
                x = mx + dx
                if cov <= 0.0 or x < 0 or x >= self.w:
                    continue
                c = paint if solid else paint(x + 0.5, y + 0.5)
                self._over(y * self.w + x, c, c[3] * cov * opacity)

    def _over(self, i, c, a):
        p = self.px[i]
        k = 1.0 - a
        p[0] = c[0] * a + p[0] * k
        p[1] = c[1] * a + p[1] * k
        p[2] = c[2] * a + p[2] * k
        p[3] = a + p[3] * k

    def coverage(self, shape):
        """The shape's coverage as a full-size grid."""
        grid = [[0.0] * self.w for _ in range(self.h)]
        x0, y0, x1, y1 = self._span(shape.box)
        for y in range(y0, y1):
            for x in range(x0, x1):
                cov = 0.5 - shape.fn(x + 0.5, y + 0.5)
                grid[y][x] = 0.0 if cov < 0 else 1.0 if cov > 1 else cov
        return grid

    def shadow(self, shape, dx, dy, radius, opacity):
        """A soft shadow of the shape, offset and blurred."""
        grid = blur(self.coverage(shape), radius)
        self.fill_mask(grid, (0.0, 0.05, 0.1, 1.0), dx, dy, opacity)

    def rgba8(self, x, y):
        r, g, b, a = self.px[y * self.w + x]
        if a <= 0.0:
            return 0, 0, 0, 0
        return (to8(r / a), to8(g / a), to8(b / a), to8(a))

    def flatten(self, ground):
        out = Canvas(self.w, self.h, ground)
        for i, p in enumerate(self.px):
            out._over(i, (p[0] / p[3] if p[3] else 0, p[1] / p[3] if p[3] else 0,
                          p[2] / p[3] if p[3] else 0, 1.0), p[3])
        return out

    def map_colours(self, fn):
        """Replaces every pixel's straight colour by fn(r, g, b, a) -> (r, g, b, a)."""
        for p in self.px:
            a = p[3]
            if a <= 0.0:
                continue
            r, g, b, a2 = fn(p[0] / a, p[1] / a, p[2] / a, a)
            p[0], p[1], p[2], p[3] = r * a2, g * a2, b * a2, a2


def to8(v):
    v = int(round(v * 255.0))
    return 0 if v < 0 else 255 if v > 255 else v


def blur(grid, radius):
    """Three box blurs, close to a Gaussian."""
    h = len(grid)
    w = len(grid[0]) if h else 0
    r = max(1, int(radius))
    for _ in range(3):
        rows = []
        for row in grid:
            acc = 0.0
            out = [0.0] * w
            pref = [0.0]
            for v in row:
                acc += v
                pref.append(acc)
            for x in range(w):
                a, b = max(0, x - r), min(w, x + r + 1)
                out[x] = (pref[b] - pref[a]) / (2 * r + 1)
            rows.append(out)
        grid = rows
        cols = [[0.0] * w for _ in range(h)]
        for x in range(w):
            pref = [0.0]
            acc = 0.0
            for y in range(h):
                acc += grid[y][x]
                pref.append(acc)
            for y in range(h):
                a, b = max(0, y - r), min(h, y + r + 1)
                cols[y][x] = (pref[b] - pref[a]) / (2 * r + 1)
        grid = cols
    return grid


def greyed(canvas):
    """The disabled look: grey, lighter and softer than the normal picture."""
    def fn(r, g, b, a):
        lum = 0.30 * r + 0.59 * g + 0.11 * b
        v = 0.50 + lum * 0.40
        return v, v, v, a * 0.80
    canvas.map_colours(fn)
    return canvas


def brightened(canvas):
    """The hover look: a touch lighter and more saturated."""
    def fn(r, g, b, a):
        lum = 0.30 * r + 0.59 * g + 0.11 * b
        r, g, b = (lum + (c - lum) * 1.12 for c in (r, g, b))
        return (min(1.0, r * 1.06 + 0.02), min(1.0, g * 1.06 + 0.02), min(1.0, b * 1.06 + 0.02), a)
    canvas.map_colours(fn)
    return canvas

# ---------------------------------------------------------------------------------------------
# The pictures
# ---------------------------------------------------------------------------------------------


def draw_clock(cv, cx, cy, R, detail=True, hands=SLATE, rim_paint=None):
    """Wayglean's mark: a clock face inside a rim that turns back on itself as an arrow
    (counter-clockwise: back in time), the arrow's head at the left."""
    W = max(1.3, R * 0.26)                 # rim width
    rr = R - W / 2.0                       # rim centre line
    head_at = 160.0                        # where the rim ends in the arrow head
    rim = arc(cx, cy, rr, W, head_at - 305.0, head_at)
    if rim_paint is None:
        rim_paint = linear(cx, cy - R, cx, cy + R, BRAND_LIGHT, BRAND_DARK)
    # arrow head: base across the rim at head_at, tip ahead along the turning direction
    t = math.radians(head_at)
    ux, uy = math.cos(t), -math.sin(t)            # outward
    tx, ty = -math.sin(t), -math.cos(t)           # direction of travel (counter-clockwise)
    bx, by = cx + ux * rr, cy + uy * rr
    half = W * 1.25
    length = W * 1.55
    head = polygon([(bx + ux * half - tx * 0.2, by + uy * half - ty * 0.2),
                    (bx - ux * half - tx * 0.2, by - uy * half - ty * 0.2),
                    (bx + tx * length, by + ty * length)])
    # dial
    dial_r = rr - W / 2.0 + 0.4
    cv.fill(circle(cx, cy, dial_r), linear(cx, cy - dial_r, cx, cy + dial_r, DIAL_TOP, DIAL_BOTTOM))
    if detail and R >= 14:
        for k in range(12):
            a = 90 - k * 30
            long_tick = k % 3 == 0
            r0 = dial_r * (0.74 if long_tick else 0.80)
            r1 = dial_r * 0.90
            x0, y0 = polar(cx, cy, r0, a)
            x1, y1 = polar(cx, cy, r1, a)
            cv.fill(segment(x0, y0, x1, y1, max(0.8, R * (0.05 if long_tick else 0.03))),
                    rgb('#8fa7b8') if not long_tick else rgb('#5c7a90'))
    # hands: minute to twelve, hour to four
    hw = max(1.2, R * 0.11)
    mx, my = polar(cx, cy, dial_r * 0.68, 90)
    hx, hy = polar(cx, cy, dial_r * 0.50, -30)
    cv.fill(segment(cx, cy, mx, my, hw * 0.85), hands)
    cv.fill(segment(cx, cy, hx, hy, hw), hands)
    if R >= 10:
        cv.fill(circle(cx, cy, max(1.0, hw * 0.95)), ACCENT)
    cv.fill(rim | head, rim_paint)
    if detail and R >= 20:
        # a thin light edge along the rim's top gives it some depth
        cv.fill(arc(cx, cy, rr + W * 0.5 - max(0.6, R * 0.015), max(0.8, R * 0.03), 40, 140),
                (1, 1, 1, 0.35))


def icon_clock(size, shadow=True):
    pad = max(0.5, size * 0.03)
    R = size / 2.0 - pad
    cx = cy = size / 2.0
    if not (shadow and size >= 48):
        cv = Canvas(size, size)
        draw_clock(cv, cx, cy, R, detail=size >= 24)
        return cv
    R -= size * 0.035
    cy -= size * 0.01
    glyph = Canvas(size, size)
    draw_clock(glyph, cx, cy, R, detail=True)
    cv = Canvas(size, size)
    alpha = [[glyph.px[y * size + x][3] for x in range(size)] for y in range(size)]
    cv.fill_mask(blur(alpha, size * 0.03), (0.0, 0.05, 0.1, 1.0), 0, int(size * 0.025), 0.35)
    for i, p in enumerate(glyph.px):
        if p[3] > 0.0:
            cv._over(i, (p[0] / p[3], p[1] / p[3], p[2] / p[3], 1.0), p[3])
    return cv


def icon_folder(size):
    s = size / 12.0
    cv = Canvas(size, size)
    back = rect(0.5 * s, 1.5 * s, 5.2 * s, 4.2 * s, 0.8 * s) | rect(0.5 * s, 2.8 * s, 11.0 * s, 10.5 * s, 0.9 * s)
    cv.fill(back, linear(0, 1.5 * s, 0, 10.5 * s, AMBER, AMBER_DARK))
    front = polygon([(1.6 * s, 4.6 * s), (11.6 * s, 4.6 * s), (10.8 * s, 10.5 * s), (0.5 * s, 10.5 * s)])
    cv.fill(front, linear(0, 4.6 * s, 0, 10.5 * s, AMBER_LIGHT, AMBER))
    cv.fill((back | front).outline(max(0.7, 0.55 * s)), AMBER_DARK, 0.9)
    return cv


def draw_page(cv, x0, y0, x1, y1, s):
    fold = (x1 - x0) * 0.34
    page = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    cv.fill(page, linear(x0, y0, x1, y1, PAPER, rgb('#eef3f7')))
    cv.fill(polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), rgb('#cfdbe5'))
    cv.fill(page.inner_outline(max(0.8, 0.9 * s)), PAPER_EDGE)
    lw = max(0.9, 1.0 * s)
    gap = (y1 - y0) / 5.2
    for i, frac in enumerate((0.55, 0.75, 0.75, 0.6)):
        y = y0 + gap * (1.35 + i * 0.95)
        if y > y1 - gap * 0.6:
            break
        cv.fill(segment(x0 + 2.4 * s, y, x0 + 2.4 * s + (x1 - x0 - 4.8 * s) * frac, y, lw), LINE)
    return page


def draw_badge(cv, cx, cy, r, top, bottom, edge):
    cv.fill(circle(cx, cy, r + max(0.6, r * 0.12)), WHITE)
    cv.fill(circle(cx, cy, r), linear(cx, cy - r, cx, cy + r, top, bottom))
    cv.fill(circle(cx, cy, r).inner_outline(max(0.5, r * 0.1)), edge, 0.6)


def icon_report(size):
    s = size / 18.0
    cv = Canvas(size, size)
    draw_page(cv, 1.5 * s, 0.8 * s, 12.8 * s, 16.8 * s, s)
    cx, cy, r = 12.6 * s, 12.4 * s, 5.0 * s
    draw_badge(cv, cx, cy, r, rgb('#45c468'), GREEN_DARK, GREEN_DARK)
    # a white arrow into the badge's tray: save
    w = max(1.3, 1.5 * s)
    cv.fill(segment(cx, cy - 2.9 * s, cx, cy + 0.6 * s, w), WHITE)
    cv.fill(polygon([(cx - 2.4 * s, cy - 0.2 * s), (cx + 2.4 * s, cy - 0.2 * s), (cx, cy + 2.6 * s)]), WHITE)
    return cv


def icon_remove(size):
    s = size / 18.0
    cv = Canvas(size, size)
    draw_page(cv, 1.5 * s, 0.8 * s, 12.8 * s, 16.8 * s, s)
    cx, cy, r = 12.6 * s, 12.4 * s, 5.0 * s
    draw_badge(cv, cx, cy, r, rgb('#f06a5c'), RED_DARK, RED_DARK)
    w = max(1.4, 1.7 * s)
    cv.fill(segment(cx - 2.5 * s, cy, cx + 2.5 * s, cy, w), WHITE)
    return cv


def icon_bin(size):
    s = size / 20.0
    cv = Canvas(size, size)
    body_top, body_bottom = 6.0 * s, 19.0 * s
    g = 0.9 * s
    body = polygon([(3.6 * s + g, body_top + g), (16.4 * s - g, body_top + g),
                    (15.2 * s - g, body_bottom - g), (4.8 * s + g, body_bottom - g)]).grow(g)
    cv.fill(body, linear(3.6 * s, 0, 16.4 * s, 0, rgb('#f06a5c'), RED_DARK))
    rib = max(1.0, 1.2 * s)
    for x in (7.3, 10.0, 12.7):
        cv.fill(segment(x * s, 8.6 * s, x * s, 16.4 * s, rib), (1, 1, 1, 0.85))
    lid = rect(2.0 * s, 3.0 * s, 18.0 * s, 5.4 * s, 1.0 * s)
    handle = rect(7.4 * s, 0.8 * s, 12.6 * s, 3.6 * s, 1.0 * s) - rect(8.8 * s, 2.0 * s, 11.2 * s, 4.0 * s, 0.3 * s)
    cv.fill(lid | handle, linear(0, 0.8 * s, 0, 5.4 * s, rgb('#5d6e7e'), SLATE))
    cv.fill(body.inner_outline(max(0.6, 0.6 * s)), RED_DARK, 0.7)
    return cv


def draw_globe(cv, cx, cy, r, detail=True):
    cv.fill(circle(cx, cy, r), radial(cx - r * 0.35, cy - r * 0.4, r * 1.6, BRAND_LIGHT, BRAND_DARK))
    lw = max(0.75, r * 0.085)
    grid = (1, 1, 1, 0.85)
    inside = circle(cx, cy, r - lw * 0.3)
    cv.fill(ellipse(cx, cy, r * 0.45, r).outline(lw) & inside, grid)
    cv.fill(segment(cx, cy - r, cx, cy + r, lw) & inside, grid)
    cv.fill(segment(cx - r, cy, cx + r, cy, lw) & inside, grid)
    if detail:
        for k in (-0.52, 0.52):
            yy = cy + k * r
            half = math.sqrt(max(0.0, r * r - (k * r) ** 2))
            cv.fill(segment(cx - half, yy, cx + half, yy, lw * 0.8) & inside, grid)
    cv.fill(circle(cx, cy, r).inner_outline(max(0.6, r * 0.06)), BRAND_DARK, 0.8)


def icon_globe(size):
    cv = Canvas(size, size)
    r = size / 2.0 - max(1.0, size * 0.06)
    draw_globe(cv, size / 2.0, size / 2.0, r, detail=size >= 20)
    return cv


def picture_launch_website(dpi=96):
    size = scaled(13, dpi)
    k = size / 13.0
    cv = Canvas(size, size)
    draw_globe(cv, 5.2 * k, 7.8 * k, 4.7 * k, detail=dpi > 96)
    # an arrow leaving to the top right: open in the browser
    cv.fill(segment(6.6 * k, 6.4 * k, 11.2 * k, 1.8 * k, 1.5 * k), WHITE)
    cv.fill(segment(6.6 * k, 6.4 * k, 10.9 * k, 2.1 * k, 1.1 * k), ACCENT)
    cv.fill(polygon([(12.6 * k, 0.4 * k), (12.6 * k, 5.4 * k), (7.6 * k, 0.4 * k)]), ACCENT)
    return cv.flatten(WHITE)


def picture_about(dpi=96):
    # The About box shows this on its shaded ground; the corners take the ground's colour
    # near the picture (the button face tinted toward green, a little toward the highlight).
    ground = (231 / 255.0, 236 / 255.0, 231 / 255.0, 1.0)
    cv = icon_clock(scaled(64, dpi))
    return cv.flatten(ground)


def sort_arrow(up):
    """14 x 14, 16 colours: a solid triangle on the 3D-face grey."""
    rows = [(6, 8), (5, 9), (4, 10), (3, 11)]   # column ranges [a, b), top to bottom when pointing up
    pixels = [[0] * 14 for _ in range(14)]
    for i, (a, b) in enumerate(rows):
        y = 5 + i if up else 8 - i
        for x in range(a, b):
            pixels[y][x] = 1
    return pixels


# ---------------------------------------------------------------------------------------------
# The banner
# ---------------------------------------------------------------------------------------------

BANNER_W, BANNER_H = 745, 110
STRIP_TOP = 84          # the light strip under the links starts here


def scaled(size, dpi):
    """A 96-DPI size at another DPI, rounded as the program rounds (MulDiv: halves up)."""
    return (size * dpi + 48) // 96


# The display scales the pictures are drawn for: 100%, 125%, 150%, 175%, 200%.
ICON_DPIS = (96, 120, 144, 168, 192)
BITMAP_DPIS = (96, 144, 192)


def icon_sizes(size):
    """An icon's 96-DPI size first, then that size at the other scales."""
    sizes = []
    for dpi in ICON_DPIS:
        if scaled(size, dpi) not in sizes:
            sizes.append(scaled(size, dpi))
    return sizes


def variant_name(stem, dpi):
    return stem + ('' if dpi == 96 else '_%d' % (dpi * 100 // 96)) + '.bmp'


def pick_font(preferred):
    try:
        names = subprocess.run(['convert', '-list', 'font'], capture_output=True, text=True,
                               check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    known = {line.split(':', 1)[1].strip() for line in names.splitlines() if 'Font:' in line}
    for name in preferred:
        if name in known:
            return name
    return None


def text_mask(w, h, text, font, pointsize, x, y, kerning=0.0):
    """The lettering's coverage, rasterised by ImageMagick, as a w x h grid."""
    cmd = ['convert', '-size', '%dx%d' % (w, h), 'xc:black', '-fill', 'white']
    if font:
        cmd += ['-font', font]
    cmd += ['-pointsize', str(pointsize), '-kerning', str(kerning),
            '-annotate', '+%d+%d' % (x, y), text, '-depth', '8', 'gray:-']
    data = subprocess.run(cmd, capture_output=True, check=True).stdout
    return [[data[yy * w + xx] / 255.0 for xx in range(w)] for yy in range(h)]


def picture_banner(dpi=96):
    k = dpi / 96.0
    W, H = scaled(BANNER_W, dpi), scaled(BANNER_H, dpi)
    strip = STRIP_TOP * k
    top_left, top_right = rgb('#0b3552'), rgb('#1a84a6')
    cv = Canvas(W, H, top_left)
    cv.fill(rect(0, 0, W, strip), linear(0, 0, W, strip * 2.2, top_left, top_right))

    # A large, faint clock dial at the right: rings and the twelve hour marks.
    dcx, dcy, dr = 640.0 * k, 30.0 * k, 118.0 * k
    clip = rect(0, 0, W, strip)
    for rr, op in ((dr, 0.10), (dr * 0.78, 0.07), (dr * 0.42, 0.05)):
        cv.fill(circle(dcx, dcy, rr).outline(2.0 * k) & clip, WHITE, op)
    for i in range(60):
        a = 90 - i * 6
        long_tick = i % 5 == 0
        x0, y0 = polar(dcx, dcy, dr * (0.86 if long_tick else 0.92), a)
        x1, y1 = polar(dcx, dcy, dr * 0.97, a)
        cv.fill(segment(x0, y0, x1, y1, (3.0 if long_tick else 1.4) * k) & clip, WHITE,
                0.16 if long_tick else 0.08)
    hx, hy = polar(dcx, dcy, dr * 0.55, 150)
    cv.fill(segment(dcx, dcy, hx, hy, 6.0 * k) & clip, WHITE, 0.10)
    mx, my = polar(dcx, dcy, dr * 0.75, 235)
    cv.fill(segment(dcx, dcy, mx, my, 4.0 * k) & clip, WHITE, 0.10)
    # a sweep of the history arrow across the dial
    cv.fill(arc(dcx, dcy, dr * 0.62, 9.0 * k, 120, 250) & clip, ACCENT, 0.22)

    # The light strip that the dialog's links stand on, with an accent line above it.
    cv.fill(rect(0, strip, W, H), linear(0, strip, 0, H, rgb('#f6f9f7'), rgb('#e2e9e4')))
    cv.fill(rect(0, strip - 3 * k, W, strip), linear(0, 0, W, 0, ACCENT, rgb('#f7c35a')))

    # The mark, sitting on a white disc so that it stands clear of the dark ground.
    mcx, mcy, mr = 52.0 * k, 41.0 * k, 31.0 * k
    cv.shadow(circle(mcx, mcy, mr + 3 * k), 0, round(2 * k), 3 * k, 0.45)
    cv.fill(circle(mcx, mcy, mr + 3 * k), WHITE)
    draw_clock(cv, mcx, mcy, mr, detail=True)

    font = pick_font(['URW-Gothic-Demi', 'URWGothic-Demi', 'DejaVu-Sans-Bold', 'Liberation-Sans-Bold'])
    name = text_mask(W, H, 'Wayglean', font, scaled(44, dpi), round(101 * k), round(49 * k),
                     kerning=0.5 * k)
    cv.fill_mask(blur(name, 2 * k), (0, 0, 0, 1), round(k), round(2 * k), 0.35)
    cv.fill_mask(name, linear(0, 16 * k, 0, 50 * k, WHITE, rgb('#d3eef8')))
    sub_font = pick_font(['URW-Gothic-Book', 'URWGothic-Book', 'DejaVu-Sans', 'Liberation-Sans'])
    sub = text_mask(W, H, 'Safari browsing history at a glance', sub_font, scaled(14, dpi),
                    round(104 * k), round(72 * k), kerning=0.6 * k)
    cv.fill_mask(sub, rgb('#a9dcee'))
    return cv


# ---------------------------------------------------------------------------------------------
# File writers
# ---------------------------------------------------------------------------------------------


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


# ---------------------------------------------------------------------------------------------


BUTTONS = [
    # file stem, drawing, normal/disabled size, hover size
    ('show_history', lambda s: icon_clock(s, shadow=False), 26, 28),
    ('browse', icon_folder, 12, 14),
    ('report', icon_report, 18, 20),
    ('remove', icon_remove, 18, 20),
    ('remove_all', icon_bin, 20, 22),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', default=HERE, help='folder for the .ico and .bmp files')
    ap.add_argument('--preview', help='also write PNG previews and a contact sheet here')
    args = ap.parse_args()
    out = args.out
    os.makedirs(out, exist_ok=True)

    def path(name):
        return os.path.join(out, name)

    written = []
    write_ico(path('app.ico'), [icon_clock(s) for s in (256, 128, 64, 48, 40, 32, 24, 20, 16)])
    written.append('app.ico')
    row_sizes = icon_sizes(24)
    row_sizes.insert(row_sizes.index(36), 32)
    write_ico(path('history_row.ico'), [icon_globe(s) for s in row_sizes])
    written.append('history_row.ico')
    for stem, draw, size, hover in BUTTONS:
        write_ico(path(stem + '.ico'), [draw(s) for s in icon_sizes(size)])
        write_ico(path(stem + '_disabled.ico'), [greyed(draw(s)) for s in icon_sizes(size)])
        write_ico(path(stem + '_hover.ico'), [brightened(draw(s)) for s in icon_sizes(hover)])
        written += [stem + '.ico', stem + '_disabled.ico', stem + '_hover.ico']
    for dpi in BITMAP_DPIS:
        write_bmp(path(variant_name('banner', dpi)), picture_banner(dpi), 32)
        write_bmp(path(variant_name('about', dpi)), picture_about(dpi), 24)
        write_bmp(path(variant_name('launch_website', dpi)), picture_launch_website(dpi), 24)
        written += [variant_name(stem, dpi) for stem in ('banner', 'about', 'launch_website')]
    write_bmp4(path('sort_ascending.bmp'), sort_arrow(True), SORT_PALETTE)
    write_bmp4(path('sort_descending.bmp'), sort_arrow(False), SORT_PALETTE)
    written += ['sort_ascending.bmp', 'sort_descending.bmp']
    for name in written:
        print(os.path.join(out, name))

    if args.preview:
        if not shutil.which('convert'):
            sys.exit('draw_pictures: ImageMagick convert is needed for the previews')
        os.makedirs(args.preview, exist_ok=True)
        for name in written:
            stem = os.path.splitext(name)[0]
            subprocess.run(['convert', path(name), os.path.join(args.preview, stem + '.png')],
                           check=True)


if __name__ == '__main__':
    main()
