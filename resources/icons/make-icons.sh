#!/usr/bin/env bash
# Draws the program icon, three cascaded white window outlines on a blue square, at every size the
# icon carries. Each size is drawn on its own pixel grid (no downscaling), so the thin outlines
# stay crisp at 16 and 32 pixels. Needs ImageMagick; the PNGs are committed, so the build does not.
set -euo pipefail
cd "$(dirname "$0")"
blue='#1f5fbf'
for n in 16 32 48 64 128 256; do
  lw=$(( n / 32 )); [ "$lw" -lt 1 ] && lw=1
  w=$(( n * 17 / 32 )); h=$(( n * 13 / 32 )); s=$(( n * 5 / 32 ))
  tb=$(( h / 4 )); [ "$tb" -lt $(( lw * 2 )) ] && tb=$(( lw * 2 ))
  x0=$(( (n - (w + 2 * s)) / 2 )); y0=$(( (n - (h + 2 * s)) / 2 ))
  draw=()
  for i in 0 1 2; do
    x=$(( x0 + i * s )); y=$(( y0 + i * s ))
    draw+=(-fill white -draw "rectangle $x,$y $(( x + w - 1 )),$(( y + h - 1 ))")
    draw+=(-fill "$blue" -draw "rectangle $(( x + lw )),$(( y + tb )) $(( x + w - 1 - lw )),$(( y + h - 1 - lw ))")
  done
  convert -size "${n}x${n}" "xc:$blue" +antialias "${draw[@]}" "PNG32:qxclient-$n.png"
done
