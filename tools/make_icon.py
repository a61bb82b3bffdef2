#!/usr/bin/env python3
"""Draws Tilvero's application icon in every form the program and desktops use.

The icon is a small sliding puzzle: a dark rounded board holding a 3x3 grid of
tiles with the top-left cell empty.  The tiles are shaded along the diagonal,
warm next to the gap and cool in the far corner, with a light bevel on their
top and left edges and a dark one on their bottom and right edges.

One layout table and one set of colours drive every output:

resources/tilvero.ico, the window's and the program file's icon: three
    classic BMP images, in this order:
        32x32, 4 bits per pixel (16-colour palette)
        16x16, 4 bits per pixel (16-colour palette)
        48x48, 8 bits per pixel (256-colour palette)
    Each image is a BITMAPINFOHEADER with doubled height, the palette, the
    colour (XOR) bitmap bottom-up with rows padded to 4 bytes, and a 1-bit AND
    mask (1 = transparent) laid out the same way.
packaging/icons/hicolor/<N>x<N>/apps/tilvero.png, for desktop icon themes:
    RGBA PNGs at 16, 22, 24, 32, 48, 64, 128 and 256 pixels.
packaging/icons/hicolor/scalable/apps/tilvero.svg: the same picture as shapes.

Up to 48 pixels the picture is drawn pixel by pixel on the size's own grid,
so small icons stay sharp (and the ICO's palettes stay small).  From 64
pixels up the picture is the SVG's shapes, sampled 4 x 4 times per pixel so
curves and edges are smooth.

Everything is computed from fixed numbers, so the output is the same on every
run.  Usage: tools/make_icon.py   (Python 3 standard library only)
"""

import os
import struct
import sys
import zlib

# Colours as (red, green, blue).
TRANSPARENT = (0, 0, 0)  # what hidden pixels hold in the ICO's colour bitmap
BOARD = (43, 55, 82)
BOARD_EDGE = (28, 36, 56)
GAP = (22, 29, 46)

# One hue per diagonal away from the empty cell: (base, highlight, shadow).
HUES = [
    ((247, 178, 103), (252, 214, 166), (205, 128, 62)),   # amber, next to the gap
    ((232, 118, 128), (245, 170, 176), (186, 78, 92)),    # rose
    ((150, 118, 204), (192, 168, 232), (106, 78, 160)),   # violet
    ((74, 140, 210), (140, 188, 238), (44, 96, 160)),     # blue, far corner
]

# Layout of the pixel-drawn sizes: (outer margin, tile size, gap between
# tiles, corner radius of the board, bevel width of a tile), all in pixels.
# margin*2 + tile*3 + gap*2 == size.
LAYOUT = {
    16: (1, 4, 1, 2.5, 0),
    22: (1, 6, 1, 3.5, 1),
    24: (2, 6, 1, 3.75, 1),
    32: (2, 8, 2, 5.0, 1),
    48: (3, 12, 3, 7.5, 2),
}

# The drawn shapes, on a 48-unit square: the 48-pixel layout, plus the width
# of the board's dark rim and the corner radius of a tile, which the pixel
# drawing gives as one pixel each.
SHAPE_SIZE = 48
SHAPE_MARGIN, SHAPE_TILE, SHAPE_GAP, SHAPE_RADIUS, SHAPE_BEVEL = LAYOUT[48]
SHAPE_RIM = 1.0
SHAPE_TILE_RADIUS = 1.5

# Every size the desktop icon theme gets, and those drawn from the shapes.
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per pixel and axis, for the sizes drawn from the shapes

ICO_PATH = os.path.join("resources", "tilvero.ico")
THEME_DIR = os.path.join("packaging", "icons", "hicolor")


def png_path(size):
    return os.path.join(THEME_DIR, f"{size}x{size}", "apps", "tilvero.png")


SVG_PATH = os.path.join(THEME_DIR, "scalable", "apps", "tilvero.svg")


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def shade(hue, t):
    """The colour of a tile's face at height t (0 top, 1 bottom): from a touch
    lighter at the top to a touch darker at the bottom."""
    base, light, dark = hue
    return mix(light, base, t * 2) if t < 0.5 else mix(base, dark, (t - 0.5) * 0.8)


def hue_of(row, col):
    return HUES[row + col - 1]


# ---------------------------------------------------------------------------
# Pixel drawing, for 16 to 48 pixels.


def inside_rounded_square(x, y, size, radius):
    """True when the centre of pixel (x, y) lies on the rounded board."""
    cx, cy = x + 0.5, y + 0.5
    nx = min(max(cx, radius), size - radius)
    ny = min(max(cy, radius), size - radius)
    return (cx - nx) ** 2 + (cy - ny) ** 2 <= radius * radius


def render(size, smooth):
    """Returns rows of pixels, top row first; None marks a transparent pixel.

    With smooth set, tiles get a gentle top-to-bottom gradient (used where the
    palette has room for it)."""
    margin, tile, gap, radius, bevel = LAYOUT[size]
    pixels = [[None] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if not inside_rounded_square(x, y, size, radius):
                continue
            colour = BOARD
            # A darker rim along the board's outer edge, where there is room.
            if size >= 32 and not all(
                inside_rounded_square(x + dx, y + dy, size, radius)
                for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))
            ):
                colour = BOARD_EDGE
            pixels[y][x] = colour

    for row in range(3):
        for col in range(3):
            left = margin + col * (tile + gap)
            top = margin + row * (tile + gap)
            if row == 0 and col == 0:
                for y in range(top, top + tile):
                    for x in range(left, left + tile):
                        pixels[y][x] = GAP
                continue
            hue = hue_of(row, col)
            base, light, dark = hue
            for ty in range(tile):
                for tx in range(tile):
                    # Round each tile's corners off by one pixel once it is
                    # big enough for that to read as a rounded corner.
                    if tile >= 8 and tx in (0, tile - 1) and ty in (0, tile - 1):
                        continue
                    if bevel and (tx < bevel or ty < bevel) and tx < tile - bevel and ty < tile - bevel:
                        colour = light
                    elif bevel and (tx >= tile - bevel or ty >= tile - bevel):
                        colour = dark
                    elif smooth:
                        colour = shade(hue, ty / (tile - 1))
                    else:
                        colour = base
                    pixels[top + ty][left + tx] = colour
    return pixels


# ---------------------------------------------------------------------------
# The shapes, for the SVG and for 64 pixels and up.


def in_rounded_rect(x, y, left, top, width, height, radius):
    nx = min(max(x, left + radius), left + width - radius)
    ny = min(max(y, top + radius), top + height - radius)
    return left <= x <= left + width and top <= y <= top + height and (x - nx) ** 2 + (y - ny) ** 2 <= radius * radius


def shape_colour(x, y):
    """The colour the shapes give the point (x, y) of the 48-unit square, or
    None outside the board.  Mirrors build_svg() shape by shape."""
    size, rim = SHAPE_SIZE, SHAPE_RIM
    if not in_rounded_rect(x, y, 0, 0, size, size, SHAPE_RADIUS):
        return None
    colour = BOARD if in_rounded_rect(x, y, rim, rim, size - 2 * rim, size - 2 * rim, SHAPE_RADIUS - rim) else BOARD_EDGE
    step = SHAPE_TILE + SHAPE_GAP
    col, row = int((x - SHAPE_MARGIN) // step), int((y - SHAPE_MARGIN) // step)
    if not (0 <= col < 3 and 0 <= row < 3):
        return colour
    left, top = SHAPE_MARGIN + col * step, SHAPE_MARGIN + row * step
    tx, ty = x - left, y - top
    if tx >= SHAPE_TILE or ty >= SHAPE_TILE:
        return colour
    if row == 0 and col == 0:
        return GAP
    if not in_rounded_rect(x, y, left, top, SHAPE_TILE, SHAPE_TILE, SHAPE_TILE_RADIUS):
        return colour
    hue = hue_of(row, col)
    far = SHAPE_TILE - SHAPE_BEVEL
    if tx >= far or ty >= far:
        return hue[2]
    if tx < SHAPE_BEVEL or ty < SHAPE_BEVEL:
        return hue[1]
    return shade(hue, ty / SHAPE_TILE)


def sample(size):
    """Rows of (r, g, b, a) pixels: the shapes at size x size pixels, each
    pixel the mean of SAMPLES x SAMPLES points spread evenly over it."""
    scale = SHAPE_SIZE / size
    n = SAMPLES * SAMPLES
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for oy in offsets:
                for ox in offsets:
                    colour = shape_colour((px + ox) * scale, (py + oy) * scale)
                    if colour is not None:
                        r, g, b = r + colour[0], g + colour[1], b + colour[2]
                        covered += 1
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / covered), round(g / covered), round(b / covered), round(255 * covered / n)))
        rows.append(row)
    return rows


def hex_colour(colour):
    return "#{:02x}{:02x}{:02x}".format(*colour)


def number(value):
    return f"{value:g}"


def face_stops(hue):
    """The gradient stops of a tile's face.  The face lies between the
    bevels, while shade() runs over the whole tile: the stops are shade() at
    the face's top, middle and bottom, and shade() is straight in between."""
    tile, bevel = SHAPE_TILE, SHAPE_BEVEL
    return [(offset, shade(hue, (bevel + offset * (tile - 2 * bevel)) / tile)) for offset in (0, 0.5, 1)]


def build_svg():
    """The scalable icon: the board, its rim, the gap and eight tiles."""
    size, rim, radius = SHAPE_SIZE, SHAPE_RIM, SHAPE_RADIUS
    tile, bevel, corner = SHAPE_TILE, SHAPE_BEVEL, SHAPE_TILE_RADIUS
    step = SHAPE_TILE + SHAPE_GAP
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- Tilvero's icon. Made by tools/make_icon.py; edit the script, not this file. -->",
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">',
        "  <defs>",
    ]
    for i, hue in enumerate(HUES):
        lines.append(f'    <linearGradient id="face{i}" x1="0" y1="0" x2="0" y2="1">')
        for offset, colour in face_stops(hue):
            lines.append(f'      <stop offset="{number(offset)}" stop-color="{hex_colour(colour)}"/>')
        lines.append("    </linearGradient>")
    lines.append("  </defs>")
    lines.append(f'  <rect width="{size}" height="{size}" rx="{number(radius)}" fill="{hex_colour(BOARD_EDGE)}"/>')
    lines.append(
        f'  <rect x="{number(rim)}" y="{number(rim)}" width="{number(size - 2 * rim)}" height="{number(size - 2 * rim)}"'
        f' rx="{number(radius - rim)}" fill="{hex_colour(BOARD)}"/>'
    )
    for row in range(3):
        for col in range(3):
            left, top = SHAPE_MARGIN + col * step, SHAPE_MARGIN + row * step
            if row == 0 and col == 0:
                lines.append(f'  <rect x="{left}" y="{top}" width="{tile}" height="{tile}" fill="{hex_colour(GAP)}"/>')
                continue
            index = row + col - 1
            hue = HUES[index]
            far = tile - bevel
            # The whole tile in its shadow colour, the highlight over its
            # top-left part (rounded only in the tile's own corner), then the
            # face.
            lines.append(f'  <rect x="{left}" y="{top}" width="{tile}" height="{tile}" rx="{number(corner)}" fill="{hex_colour(hue[2])}"/>')
            lines.append(
                f'  <path d="M{left} {number(top + far)}V{number(top + corner)}'
                f"A{number(corner)} {number(corner)} 0 0 1 {number(left + corner)} {top}"
                f'H{number(left + far)}V{number(top + far)}Z" fill="{hex_colour(hue[1])}"/>'
            )
            lines.append(
                f'  <rect x="{number(left + bevel)}" y="{number(top + bevel)}" width="{number(far - bevel)}"'
                f' height="{number(far - bevel)}" fill="url(#face{index})"/>'
            )
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# File formats.


def build_palette(pixels, entries):
    """Lists the distinct colours in a fixed order, TRANSPARENT first."""
    colours = [TRANSPARENT]
    for row in pixels:
        for colour in row:
            if colour is not None and colour not in colours:
                colours.append(colour)
    if len(colours) > entries:
        raise SystemExit(f"make_icon: {len(colours)} colours do not fit a {entries}-entry palette")
    return colours + [(0, 0, 0)] * (entries - len(colours))


def row_stride(width, bits):
    return (width * bits + 31) // 32 * 4


def encode_bmp(pixels, bits):
    """One icon image: header, palette, colour bitmap and AND mask."""
    size = len(pixels)
    palette = build_palette(pixels, 1 << bits)
    index = {}
    for i, colour in enumerate(palette):
        index.setdefault(colour, i)

    xor_stride = row_stride(size, bits)
    and_stride = row_stride(size, 1)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray(xor_stride)
        bits_line = bytearray(and_stride)
        for x, colour in enumerate(row):
            i = index[TRANSPARENT] if colour is None else index[colour]
            if bits == 8:
                line[x] = i
            elif bits == 4:
                line[x // 2] |= i << (4 if x % 2 == 0 else 0)
            else:
                raise ValueError(bits)
            if colour is None:
                bits_line[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits_line

    header = struct.pack(
        "<IiiHHIIiiII",
        40,              # biSize
        size,            # biWidth
        size * 2,        # biHeight: colour bitmap plus mask
        1,               # biPlanes
        bits,            # biBitCount
        0,               # biCompression: BI_RGB
        len(xor) + len(mask),  # biSizeImage
        0, 0,            # resolution, unused
        0, 0,            # biClrUsed (0 = full palette), biClrImportant
    )
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + quads + bytes(xor) + bytes(mask)


def build_icon():
    images = [
        (32, 4, encode_bmp(render(32, smooth=False), 4)),
        (16, 4, encode_bmp(render(16, smooth=False), 4)),
        (48, 8, encode_bmp(render(48, smooth=True), 8)),
    ]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack(
            "<BBBBHHII",
            size, size,                   # width, height (below 256, so as-is)
            16 if bits == 4 else 0,       # colours in the palette; 0 means 256
            0,                            # reserved
            1,                            # planes
            bits,                         # bits per pixel
            len(data),                    # bytes in this image
            offset,                       # where it starts
        )
        offset += len(data)
    for _, _, data in images:
        out += data
    return out


def icon_pixels(size):
    """The theme icon at one size as rows of (r, g, b, a)."""
    if size in LAYOUT:
        return [[(*p, 255) if p is not None else (0, 0, 0, 0) for p in row] for row in render(size, smooth=True)]
    return sample(size)


def build_png(pixels):
    """An 8-bit RGBA PNG, every row with filter 0 (none)."""
    size = len(pixels)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(f"make_icon: wrote {path} ({len(data)} bytes)")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write(os.path.join(root, ICO_PATH), build_icon())
    for size in PNG_SIZES:
        write(os.path.join(root, png_path(size)), build_png(icon_pixels(size)))
    write(os.path.join(root, SVG_PATH), build_svg().encode("utf-8"))


if __name__ == "__main__":
    sys.exit(main())
