"""The icons and the small bitmaps: the clock mark, the buttons' icons, the list row's globe,
the About picture, the context menu's picture and the sort arrows."""

import math

from canvas import (ACCENT, AMBER, AMBER_DARK, AMBER_LIGHT, BRAND_DARK, BRAND_LIGHT, Canvas,
                    DIAL_BOTTOM, DIAL_TOP, GREEN_DARK, LINE, PAPER, PAPER_EDGE, RED_DARK, SLATE,
                    WHITE, blur, linear, radial, rgb)
from scales import scaled
from shapes import arc, circle, ellipse, polar, polygon, rect, segment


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


def page_with_badge(size, fill, edge):
    """A page with a round badge on its lower right corner: the report and remove icons."""
    s = size / 18.0
    cv = Canvas(size, size)
    draw_page(cv, 1.5 * s, 0.8 * s, 12.8 * s, 16.8 * s, s)
    cx, cy, r = 12.6 * s, 12.4 * s, 5.0 * s
    draw_badge(cv, cx, cy, r, fill, edge, edge)
    return cv, s, cx, cy


def icon_report(size):
    cv, s, cx, cy = page_with_badge(size, rgb('#45c468'), GREEN_DARK)
    # a white arrow into the badge's tray: save
    w = max(1.3, 1.5 * s)
    cv.fill(segment(cx, cy - 2.9 * s, cx, cy + 0.6 * s, w), WHITE)
    cv.fill(polygon([(cx - 2.4 * s, cy - 0.2 * s), (cx + 2.4 * s, cy - 0.2 * s), (cx, cy + 2.6 * s)]), WHITE)
    return cv


def icon_remove(size):
    cv, s, cx, cy = page_with_badge(size, rgb('#f06a5c'), RED_DARK)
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
