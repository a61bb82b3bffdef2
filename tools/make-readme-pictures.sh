#!/usr/bin/env bash
# Makes the README's pictures from the headless demo: a screenshot of the
# opened puzzle and an animation of a slide and a shuffle.
#   tools/make-readme-pictures.sh        (needs ImageMagick: apt-get install imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."

command -v convert >/dev/null || { echo "needs ImageMagick: apt-get install -y imagemagick" >&2; exit 1; }
tools/ensure-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILVERO_TESTS=OFF -DTILVERO_BENCH=OFF -DTILVERO_TOOLS=ON >/dev/null
cmake --build build --target tilvero tilvero_demo
out=$(mktemp -d)
build/tools/demo/tilvero_demo build/tilvero "$out"

mkdir -p docs
convert "$out/01-desktop.png" -resize 50% docs/desktop.png
convert "$out/02-puzzle.png" -resize 50% docs/puzzle.png
frames=("$out/02-puzzle.png" "$out"/03-slide-frame-*.png "$out/03-move-1.png" "$out/03-move-2.png"
        "$out/03-move-3.png" "$out/03-move-4.png" "$out"/04-shuffle-*.png "$out/05-stopped.png")
convert -delay 45 -loop 0 "${frames[@]}" -resize 50% -layers Optimize docs/play.gif
rm -rf "$out"
ls -l docs/desktop.png docs/puzzle.png docs/play.gif
