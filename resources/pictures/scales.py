"""The display scales the pictures are drawn for, and their sizes there."""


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
