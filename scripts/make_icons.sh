#!/usr/bin/env bash
# Renders the program icon from its SVG source (resources/icons/velmarind.svg)
# into the PNG sizes the desktop and the tray use, and the @2x sets for HiDPI
# screens. Run by hand after changing the SVG; the PNGs are committed.
# Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
render() {  # size output
  rsvg-convert -w "$1" -h "$1" velmarind.svg -o "$2"
}
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/$size"
  render "$size" "hicolor/$size/velmarind.png"
done
# Built into the program: the window and tray icon, with their @2x twins.
render 16 velmarind16.png
render 32 velmarind16@2x.png
render 22 velmarind22.png
render 44 velmarind22@2x.png
render 32 velmarind32.png
render 64 velmarind32@2x.png
