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

The work is shared with the modules beside this script: shapes.py (the shapes), canvas.py
(colours, paint and the canvas), icons.py and banner.py (the pictures), scales.py (the display
scales) and picture_files.py (the .ico and .bmp files).

Pure Python 3 with the standard library; no third-party modules.
"""

import argparse
import os
import shutil
import subprocess
import sys

from banner import picture_banner
from canvas import brightened, greyed
from icons import (icon_bin, icon_clock, icon_folder, icon_globe, icon_remove, icon_report,
                   picture_about, picture_launch_website, sort_arrow)
from picture_files import SORT_PALETTE, write_bmp, write_bmp4, write_ico
from scales import BITMAP_DPIS, icon_sizes, variant_name

HERE = os.path.dirname(os.path.abspath(__file__))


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
