"""The shapes the pictures are made of, as signed distance functions."""

import math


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
