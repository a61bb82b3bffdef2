#!/usr/bin/env bash
# Draws Tilvero's backdrop -- the calm picture seen through the puzzle's empty
# cell -- and writes it as resources/background.jpg.
#
# The file must be a baseline JFIF JPEG, 1280x1024, 8-bit YCbCr, and exactly
# 259,683 bytes long.  The picture is drawn with ImageMagick, encoded with
# cjpeg at the highest quality that still fits, and the remaining bytes are
# filled with JPEG comment (COM) segments placed right after the JFIF header.
#
# Usage: tools/make_background.sh [output.jpg]
# Needs: ImageMagick (convert), libjpeg-turbo-progs (cjpeg), python3.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
out=${1:-$root/resources/background.jpg}

W=1280
H=1024
TARGET=259683
# Keep at least this much room for the comment padding, so the picture itself
# always ends up a little below the final size.
MIN_PAD=512

die() { echo "make_background: error: $*" >&2; exit 1; }

for tool in convert cjpeg python3; do
    command -v "$tool" >/dev/null 2>&1 || die "'$tool' is not installed (apt-get install imagemagick libjpeg-turbo-progs python3)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ImageMagick's noise generator uses one random stream per thread, so a fixed
# seed only gives repeatable grain when it runs on a single thread.
export MAGICK_THREAD_LIMIT=1
export OMP_NUM_THREADS=1

# Rolling hill outlines: a few summed sine waves per layer, closed along the
# bottom edge.  Fixed numbers, so the shapes never change between runs.
hill() {
    python3 - "$@" <<'PY'
import math, sys
base, amp = float(sys.argv[1]), float(sys.argv[2])
waves = [tuple(map(float, w.split(':'))) for w in sys.argv[3:]]
pts = []
for x in range(-20, 1301, 10):
    y = base + sum(amp * a * math.sin(2 * math.pi * f * x / 1280 + p) for a, f, p in waves)
    pts.append(f"{x},{y:.1f}")
pts += ["1300,1044", "-20,1044"]
print("polygon " + " ".join(pts))
PY
}

far=$(hill 700 34 1:1.3:0.4 0.45:2.9:1.7 0.12:7.1:0.6)
mid=$(hill 790 30 1:0.9:2.2 0.5:2.3:0.3 0.15:5.7:2.9)
near=$(hill 900 26 1:0.7:4.1 0.35:1.9:1.2 0.12:4.9:0.2)

# One soft layer: a solid colour whose opacity comes from shapes drawn in grey
# on black (white = opaque) and then blurred, so edges fade out cleanly.
# Usage: layer NAME COLOUR BLUR-SIGMA MASK-GREY DRAW-COMMAND...
layer() {
    local name=$1 colour=$2 sigma=$3 grey=$4
    shift 4
    local draws=()
    for d in "$@"; do draws+=(-draw "$d"); done
    convert -size ${W}x${H} xc:black -fill "$grey" "${draws[@]}" -blur "0x$sigma" \
        "$tmp/$name-mask.miff"
    convert -size ${W}x${H} xc:"$colour" "$tmp/$name-mask.miff" \
        -alpha off -compose copy_opacity -composite "$tmp/$name.miff"
}

# A few faint, heavily blurred clouds, kept away from the top-left corner.
layer clouds '#ffffff' 22 gray55 \
    'ellipse 560,250 170,30 0,360' \
    'ellipse 690,232 110,26 0,360' \
    'ellipse 1010,150 150,22 0,360' \
    'ellipse 1110,168 100,18 0,360' \
    'ellipse 330,420 140,18 0,360' \
    'ellipse 880,430 190,20 0,360'
# Three ranges of hills, the farther ones paler and softer, with a thin mist
# band lying over the farthest.
layer far '#b9b4d2' 2.5 white "$far"
layer mist '#fff6ee' 28 gray50 'rectangle -20,725 1300,790'
layer mid '#8ea2c0' 1.2 white "$mid"
layer near '#62819b' 0.7 white "$near"

# Back to front: a sky fading from soft blue at the top to pale peach at the
# horizon (the top-left corner, seen behind the buttons, stays quiet and
# plain), a low warm sun glow on the right, the layers above, and a very light
# film grain, which also keeps the gradients from banding.
convert \
    \( -size ${W}x560 gradient:'#9fc1e0'-'#d7e3ee' \) \
    \( -size ${W}x$((H - 560)) gradient:'#d7e3ee'-'#f4d8c2' \) \
    -append \
    \( -size 900x900 radial-gradient:'rgba(255,240,214,0.85)'-'rgba(255,240,214,0)' \) \
    -geometry +560+170 -compose screen -composite \
    -geometry +0+0 -compose over \
    "$tmp/clouds.miff" -composite \
    "$tmp/far.miff" -composite \
    "$tmp/mist.miff" -composite \
    "$tmp/mid.miff" -composite \
    "$tmp/near.miff" -composite \
    -seed 1729 -attenuate 0.3 +noise Gaussian \
    -alpha off -colorspace sRGB -type TrueColor -depth 8 \
    "ppm:$tmp/picture.ppm"

# Highest quality whose output leaves room for at least MIN_PAD bytes of padding.
quality=
for q in $(seq 98 -1 40); do
    cjpeg -quality "$q" -sample 2x2 -dct int -outfile "$tmp/encoded.jpg" "$tmp/picture.ppm"
    size=$(stat -c %s "$tmp/encoded.jpg")
    if (( size <= TARGET - MIN_PAD )); then
        quality=$q
        break
    fi
done
[[ -n $quality ]] || die "could not get the picture under $TARGET bytes at any quality"
echo "make_background: quality $quality gives $size bytes; padding $((TARGET - size)) bytes"

# Insert the padding and check the result byte by byte.
python3 - "$tmp/encoded.jpg" "$tmp/final.jpg" "$TARGET" "$W" "$H" <<'PY'
import struct, sys

src, dst, target, width, height = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])

def fail(msg):
    sys.exit(f"make_background: error: {msg}")

data = open(src, "rb").read()
if data[:2] != b"\xff\xd8":
    fail("encoder output does not start with SOI")
if data[2:4] != b"\xff\xe0" or data[6:11] != b"JFIF\0":
    fail("encoder output has no JFIF APP0 header right after SOI")
app0_end = 4 + struct.unpack(">H", data[4:6])[0]

# A COM segment is FF FE, a 2-byte length (which counts itself), then the
# payload: 4 bytes minimum, 65,537 bytes maximum.
MAX_SEG = 4 + 65533
pad = target - len(data)
if pad < 4:
    fail(f"cannot pad {pad} bytes with comment segments")
count = -(-pad // MAX_SEG)
sizes = [pad // count] * count
for i in range(pad % count):
    sizes[i] += 1
text = b"Tilvero background "
segments = b""
for seg in sizes:
    n = seg - 4
    payload = (text * (n // len(text) + 1))[:n]
    segments += b"\xff\xfe" + struct.pack(">H", n + 2) + payload
result = data[:app0_end] + segments + data[app0_end:]

# Walk the markers up to the scan and check everything the program relies on.
if len(result) != target:
    fail(f"size is {len(result)}, expected {target}")
pos, sof = 2, None
while True:
    if result[pos] != 0xFF:
        fail(f"expected a marker at offset {pos}")
    marker = result[pos + 1]
    length = struct.unpack(">H", result[pos + 2:pos + 4])[0]
    body = result[pos + 4:pos + 2 + length]
    if marker in (0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
        fail(f"found SOF marker 0xFF{marker:02X}; only baseline (SOF0) is allowed")
    if marker == 0xC0:
        sof = body
    if marker == 0xDA:
        break
    pos += 2 + length
if sof is None:
    fail("no SOF0 (baseline) frame header")
precision, rows, cols, comps = struct.unpack(">BHHB", sof[:6])
if (precision, rows, cols, comps) != (8, height, width, 3):
    fail(f"frame is {precision}-bit {cols}x{rows} with {comps} components")
if result[-2:] != b"\xff\xd9":
    fail("file does not end with EOI")
open(dst, "wb").write(result)
print(f"make_background: {len(sizes)} comment segment(s), {len(result)} bytes total")
PY

# A second opinion from ImageMagick, when it can read JPEG.
if command -v identify >/dev/null 2>&1; then
    info=$(identify -format '%m %w %h %[colorspace] %[interlace]' "$tmp/final.jpg" 2>/dev/null) ||
        die "identify could not read the result"
    [[ $info == "JPEG $W $H sRGB None" ]] || die "identify reports '$info'"
fi

mkdir -p "$(dirname "$out")"
cp "$tmp/final.jpg" "$out"
echo "make_background: wrote $out"
