"""The banner across the top of the main dialog, with its lettering."""

import subprocess

from canvas import ACCENT, WHITE, Canvas, blur, linear, rgb
from icons import draw_clock
from scales import scaled
from shapes import arc, circle, polar, rect, segment


BANNER_W, BANNER_H = 745, 110
STRIP_TOP = 84          # the light strip under the links starts here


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
