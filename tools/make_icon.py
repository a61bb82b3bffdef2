#!/usr/bin/env python3
"""Draws Tilvero's application icon and writes ui/resources/tilvero.ico.

The icon is a small sliding puzzle: a dark rounded board holding a 3x3 grid of
tiles with the top-left cell empty.  The tiles are shaded along the diagonal,
warm next to the gap and cool in the far corner.

The file holds three classic BMP images, in this order:
    32x32, 4 bits per pixel (16-colour palette)
    16x16, 4 bits per pixel (16-colour palette)
    48x48, 8 bits per pixel (256-colour palette)
Each image is a BITMAPINFOHEADER with doubled height, the palette, the colour
(XOR) bitmap bottom-up with rows padded to 4 bytes, and a 1-bit AND mask
(1 = transparent) laid out the same way.

Beside it goes tilvero-48.png, the 48x48 picture for desktop icon themes.

Everything is computed from fixed numbers, so the output is the same on every
run.  Usage: tools/make_icon.py [output.ico]   (Python 3 standard library only)
"""

import os
import struct
import sys
import zlib

# Colours as (red, green, blue).
TRANSPARENT = (0, 0, 0)  # what hidden pixels hold in the colour bitmap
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

# Layout per size: (outer margin, tile size, gap between tiles, corner radius
# of the board, bevel width of a tile).  margin*2 + tile*3 + gap*2 == size.
LAYOUT = {
    16: (1, 4, 1, 2.5, 0),
    32: (2, 8, 2, 5.0, 1),
    48: (3, 12, 3, 7.5, 2),
}


def inside_rounded_square(x, y, size, radius):
    """True when the centre of pixel (x, y) lies on the rounded board."""
    cx, cy = x + 0.5, y + 0.5
    nx = min(max(cx, radius), size - radius)
    ny = min(max(cy, radius), size - radius)
    return (cx - nx) ** 2 + (cy - ny) ** 2 <= radius * radius


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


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
            base, light, dark = HUES[row + col - 1]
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
                        # From a touch lighter at the top to a touch darker
                        # at the bottom.
                        t = ty / (tile - 1)
                        colour = mix(light, base, t * 2) if t < 0.5 else mix(base, dark, (t - 0.5) * 0.8)
                    else:
                        colour = base
                    pixels[top + ty][left + tx] = colour
    return pixels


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


def build_png(size):
    """The same picture as the icon's largest image, as an RGBA PNG: desktop
    icon themes read PNG, not ICO."""
    pixels = render(size, smooth=True)
    raw = b"".join(
        b"\x00" + b"".join(bytes(p) + b"\xff" if p is not None else b"\x00\x00\x00\x00" for p in row)
        for row in pixels
    )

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
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "ui", "resources", "tilvero.ico")
    write(path, build_icon())
    write(os.path.join(os.path.dirname(os.path.abspath(path)), "tilvero-48.png"), build_png(48))


if __name__ == "__main__":
    main()
