#!/usr/bin/env python3
"""Checks the binary resources Tilvero ships against what the program expects.

resources/background.jpg: exactly 259,683 bytes; SOI, then a JFIF APP0
    header; a baseline (SOF0) frame of 8-bit precision, 1280x1024, with three
    components; no progressive (SOF2) or other frame type.
resources/tilvero.ico: three images in the order 32x32 4-bit, 16x16 4-bit,
    48x48 8-bit, each a BMP whose header agrees with its directory entry, laid
    out back to back to the end of the file; byte for byte what
    tools/make_icon.py makes.
packaging/icons/hicolor/<N>x<N>/apps/tilvero.png, one for each size the
    desktop icon theme gets: an 8-bit RGBA PNG of N x N pixels with sound
    chunks, whose pixels are those tools/make_icon.py draws.
packaging/icons/hicolor/scalable/apps/tilvero.svg: an SVG document, the text
    tools/make_icon.py writes.

Usage: tools/check_resources.py [source-dir]
Prints one line per file and exits with status 1 if any is wrong.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icon  # noqa: E402  (the drawing the files must match)

JPEG_SIZE = 259683
JPEG_WIDTH, JPEG_HEIGHT = 1280, 1024
ICON_IMAGES = [(32, 4), (16, 4), (48, 8)]  # (size, bits per pixel), in order


class Bad(Exception):
    pass


def check_jpeg(path):
    data = open(path, "rb").read()
    if len(data) != JPEG_SIZE:
        raise Bad(f"size is {len(data)} bytes, expected {JPEG_SIZE}")
    if data[:2] != b"\xff\xd8":
        raise Bad("does not start with SOI (FF D8)")
    if data[2:4] != b"\xff\xe0":
        raise Bad("APP0 (FF E0) does not follow SOI")
    if data[6:11] != b"JFIF\0":
        raise Bad("APP0 segment is not JFIF")

    pos, frame, frames, comments = 2, None, [], 0
    while True:
        if pos + 4 > len(data):
            raise Bad("ran off the end before the scan (SOS)")
        if data[pos] != 0xFF:
            raise Bad(f"expected a marker at offset {pos}")
        marker = data[pos + 1]
        if marker == 0xFF:  # fill byte
            pos += 1
            continue
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if length < 2 or pos + 2 + length > len(data):
            raise Bad(f"segment FF{marker:02X} at offset {pos} has a bad length {length}")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            frames.append(marker)
            if marker == 0xC0:
                frame = data[pos + 4:pos + 2 + length]
        if marker == 0xFE:
            comments += 1
        if marker == 0xDA:
            break
        pos += 2 + length

    if 0xC2 in frames:
        raise Bad("progressive frame (SOF2) found")
    if frames != [0xC0]:
        raise Bad("frame markers are " + ", ".join(f"FF{m:02X}" for m in frames) + "; expected just SOF0")
    precision, rows, cols, components = struct.unpack(">BHHB", frame[:6])
    if precision != 8:
        raise Bad(f"precision is {precision} bits, expected 8")
    if (cols, rows) != (JPEG_WIDTH, JPEG_HEIGHT):
        raise Bad(f"image is {cols}x{rows}, expected {JPEG_WIDTH}x{JPEG_HEIGHT}")
    if components != 3:
        raise Bad(f"{components} components, expected 3")
    if data[-2:] != b"\xff\xd9":
        raise Bad("does not end with EOI (FF D9)")
    return f"{len(data)} bytes, JFIF, baseline, 8-bit, {cols}x{rows}, {components} components, {comments} comment segment(s)"


def check_ico(path):
    data = open(path, "rb").read()
    if len(data) < 6:
        raise Bad("too short for an icon directory")
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise Bad(f"not an icon file (reserved {reserved}, type {kind})")
    if count != len(ICON_IMAGES):
        raise Bad(f"{count} images, expected {len(ICON_IMAGES)}")

    expected_offset = 6 + 16 * count
    parts = []
    for i, (size, bits) in enumerate(ICON_IMAGES):
        entry = data[6 + 16 * i:6 + 16 * (i + 1)]
        if len(entry) < 16:
            raise Bad(f"directory entry {i} is cut short")
        w, h, colours, res, planes, bitcount, nbytes, offset = struct.unpack("<BBBBHHII", entry)
        name = f"image {i} ({size}x{size}, {bits}-bit)"
        if (w, h) != (size, size):
            raise Bad(f"{name}: directory says {w}x{h}")
        if bitcount != bits:
            raise Bad(f"{name}: directory bit count is {bitcount}")
        want_colours = (1 << bits) if bits < 8 else 0
        if colours != want_colours:
            raise Bad(f"{name}: directory colour count is {colours}, expected {want_colours}")
        if res != 0 or planes != 1:
            raise Bad(f"{name}: reserved {res}, planes {planes}; expected 0 and 1")
        if offset != expected_offset:
            raise Bad(f"{name}: starts at {offset}, expected {expected_offset}")
        if offset + nbytes > len(data):
            raise Bad(f"{name}: {nbytes} bytes at {offset} run past the end of the file ({len(data)})")

        bmp = data[offset:offset + nbytes]
        if len(bmp) < 40:
            raise Bad(f"{name}: too short for a BMP header")
        (hsize, bw, bh, bplanes, bbits, compression, _image_size,
         _xres, _yres, used, _important) = struct.unpack("<IiiHHIIiiII", bmp[:40])
        if hsize != 40:
            raise Bad(f"{name}: header size {hsize}, expected 40 (BITMAPINFOHEADER)")
        if (bw, bh) != (size, 2 * size):
            raise Bad(f"{name}: BMP header says {bw}x{bh}, expected {size}x{2 * size}")
        if bbits != bits:
            raise Bad(f"{name}: BMP biBitCount is {bbits}")
        if bplanes != 1 or compression != 0:
            raise Bad(f"{name}: planes {bplanes}, compression {compression}; expected 1 and 0")
        palette = used or (1 << bits)
        xor_bytes = (size * bits + 31) // 32 * 4 * size
        and_bytes = (size + 31) // 32 * 4 * size
        want = 40 + 4 * palette + xor_bytes + and_bytes
        if nbytes != want:
            raise Bad(f"{name}: {nbytes} bytes, but header, palette and bitmaps need {want}")
        expected_offset = offset + nbytes
        parts.append(f"{size}x{size}@{bits}")

    if expected_offset != len(data):
        raise Bad(f"images end at {expected_offset} but the file is {len(data)} bytes")
    if data != make_icon.build_icon():
        raise Bad("differs from what tools/make_icon.py makes: run it again")
    return f"{len(data)} bytes, images " + ", ".join(parts) + ", as tools/make_icon.py makes it"


def read_png_rgba(data):
    """The pixels of an 8-bit RGBA PNG written without filters, as rows of
    (r, g, b, a); checks the signature, every chunk's CRC and the sizes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Bad("no PNG signature")
    pos, header, idat, kinds = 8, None, b"", []
    while pos < len(data):
        if pos + 12 > len(data):
            raise Bad(f"chunk at offset {pos} is cut short")
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise Bad(f"chunk {kind!r} runs past the end of the file")
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        if crc != zlib.crc32(kind + body) & 0xFFFFFFFF:
            raise Bad(f"chunk {kind!r} has a bad CRC")
        kinds.append(kind)
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or header is None or not idat:
        raise Bad("chunks are not IHDR ... IDAT ... IEND")
    width, height, depth, colour_type, _compression, _filter, interlace = struct.unpack(">IIBBBBB", header)
    if (depth, colour_type, interlace) != (8, 6, 0):
        raise Bad(f"bit depth {depth}, colour type {colour_type}, interlace {interlace}; expected 8-bit RGBA, not interlaced")
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    if len(raw) != stride * height:
        raise Bad(f"image data holds {len(raw)} bytes, {width}x{height} RGBA needs {stride * height}")
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        if line[0] != 0:
            raise Bad(f"row {y} uses filter {line[0]}; the icon script writes none")
        rows.append([tuple(line[1 + 4 * x:5 + 4 * x]) for x in range(width)])
    return width, height, rows


def theme_png_check(size):
    def check(path):
        width, height, rows = read_png_rgba(open(path, "rb").read())
        if (width, height) != (size, size):
            raise Bad(f"image is {width}x{height}, expected {size}x{size}")
        if rows != make_icon.icon_pixels(size):
            raise Bad("pixels differ from what tools/make_icon.py draws: run it again")
        return f"{size}x{size} RGBA, as tools/make_icon.py draws it"
    return check


def check_svg(path):
    text = open(path, encoding="utf-8").read()
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as problem:
        raise Bad(f"not well-formed XML: {problem}")
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        raise Bad(f"root element is {root.tag}, expected an SVG svg element")
    view = root.get("viewBox", "").split()
    if len(view) != 4 or view[2] != view[3]:
        raise Bad(f"viewBox {root.get('viewBox')!r} is not a square")
    if text != make_icon.build_svg():
        raise Bad("differs from what tools/make_icon.py writes: run it again")
    return f"SVG, viewBox {' '.join(view)}, as tools/make_icon.py writes it"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    checks = [(os.path.join("resources", "background.jpg"), check_jpeg), (make_icon.ICO_PATH, check_ico)]
    checks += [(make_icon.png_path(size), theme_png_check(size)) for size in make_icon.PNG_SIZES]
    checks.append((make_icon.SVG_PATH, check_svg))
    failed = False
    for name, check in checks:
        path = os.path.join(root, name)
        try:
            if not os.path.isfile(path):
                raise Bad("file is missing")
            print(f"ok   {path}: {check(path)}")
        except Bad as problem:
            print(f"FAIL {path}: {problem}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
