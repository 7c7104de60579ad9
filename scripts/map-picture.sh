#!/usr/bin/env bash
# Draws the map pictures of the documentation from a bundled example:
#   scripts/map-picture.sh [MODEL.inp] [COLUMN]
# Builds Tavisk (build/release), runs the model (default: the room-and-pillar
# example) in a scratch copy of its folder, so that the run's files stay out of
# the repository, and draws
#   docs/map-<example>.png           with `tavisk plot`: the last step of seam 1,
#                                    column COLUMN (default: the total vertical stress)
#   docs/results-view-<example>.png  the results view of tavisk-gui as it opens
#                                    (the total vertical stress), under a virtual
#                                    X display; skipped when xvfb-run is missing
# where <example> is the name of the model's folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
model="$(realpath "${1:-$here/examples/room-and-pillar/room_and_pillar.inp}")"
column="${2:-Total Vertical Stress}"
example="$(basename "$(dirname "$model")")"

"$here/scripts/setup.sh"
mkdir -p "$here/build"
"$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF -DTAVISK_BENCH=OFF >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A model may come with files beside it (a .top file of surface elevations).
cp "$(dirname "$model")"/* "$work/"
rm -f "$work"/*.out "$work"/*.tpo "$work"/*.chr "$work"/*.f[0-9]* "$work"/*.of[0-9]* "$work"/*.png
input="$work/$(basename "$model")"

"$here/build/release/tavisk" run --quiet "$input" >/dev/null

mkdir -p "$here/docs"
picture="$here/docs/map-$example.png"
QT_QPA_PLATFORM=offscreen "$here/build/release/tavisk" plot "$input" --column "$column" -o "$picture.tmp.png" >/dev/null
mv "$picture.tmp.png" "$picture"
echo "Saved $picture"

if ! command -v xvfb-run >/dev/null; then
  echo "map-picture.sh: no xvfb-run, so no picture of the results view" >&2
  exit 0
fi
view="$here/docs/results-view-$example.png"
# A real (virtual) X display, not the offscreen platform of the tests; the
# program saves a picture of its results view once the map is drawn.
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$here/build/release/tavisk-gui" "$input" --results --no-boxes --screenshot "$view.tmp.png" >/dev/null 2>&1
if [ ! -s "$view.tmp.png" ]; then
  echo "map-picture.sh: tavisk-gui saved no picture of the results view" >&2
  exit 1
fi
mv "$view.tmp.png" "$view"
echo "Saved $view"
