#!/usr/bin/env bash
# Renders the test service's JPEG images (avatar, news tile) from the
# project's own SVG sources. The results are committed so the build needs
# neither tool. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../../../assets-src"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
jpeg() {  # jpeg SVG OUT WIDTH HEIGHT
  rsvg-convert -w "$3" -h "$4" -b '#101c33' "$1" -o "$tmp/r.png"
  convert "$tmp/r.png" -strip -quality 80 "$2"
}
jpeg "$src/avatar.svg" "$here/avatar.jpg" 96 96
# The demo board's pictures, each at the size of the home-page tile it fills:
# the big news tile, then the three advertisement tiles.
jpeg "$src/news-season.svg" "$here/season.jpg" 402 281
for ad in experience tournament coins; do jpeg "$src/news-$ad.svg" "$here/$ad.jpg" 402 158; done
