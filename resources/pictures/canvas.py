"""Paint for the pictures: colours, gradients, the palette, and the canvas that shapes are
painted on, with the blur and the disabled and hover looks."""

import math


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
