#!/usr/bin/env python3
"""Checks the binary resources Tilvero ships against what the program expects.

ui/resources/background.jpg: exactly 259,683 bytes; SOI, then a JFIF APP0
    header; a baseline (SOF0) frame of 8-bit precision, 1280x1024, with three
    components; no progressive (SOF2) or other frame type.
ui/resources/tilvero.ico: three images in the order 32x32 4-bit, 16x16 4-bit,
    48x48 8-bit, each a BMP whose header agrees with its directory entry, laid
    out back to back to the end of the file.

Usage: tools/check_resources.py [resource-dir]
Prints one line per file and exits with status 1 on the first problem found.
"""

import os
import struct
import sys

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
    return f"{len(data)} bytes, images " + ", ".join(parts)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "ui", "resources")
    failed = False
    for name, check in (("background.jpg", check_jpeg), ("tilvero.ico", check_ico)):
        path = os.path.join(folder, name)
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
