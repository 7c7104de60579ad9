#!/usr/bin/env bash
# Takes the picture of the Tavisk window during a run, for the documentation:
#   scripts/screenshot.sh [MODEL.inp] [PICTURE.png] [UPDATE]
# Builds tavisk-gui, copies the model's folder (default: the bundled
# two-seam example) to a scratch folder so that the run's files stay out
# of the repository, and runs it under a virtual X display.  The program saves
# a picture of its own window at the UPDATE-th (default 6th: a stress projection) update of the
# elapsed time during the run, a moment fixed by the model and not by the
# speed of the machine, then closes the window, which ends the run.  The
# picture goes to PICTURE.png (default docs/tavisk-gui-run.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
model="$(realpath "${1:-$here/examples/two-seams/two_seams.inp}")"
picture="$(realpath -m "${2:-$here/docs/tavisk-gui-run.png}")"
update="${3:-6}"

"$here/scripts/setup.sh"
mkdir -p "$here/build"
"$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF -DTAVISK_BENCH=OFF >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A model may come with files beside it (a .top file of surface elevations).
cp "$(dirname "$model")"/* "$work/"
rm -f "$work"/*.out "$work"/*.tpo "$work"/*.chr "$work"/*.f[0-9]* "$work"/*.of[0-9]*

mkdir -p "$(dirname "$picture")"
# A real (virtual) X display, not the offscreen platform of the tests.
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$here/build/release/tavisk-gui" "$work/$(basename "$model")" --run --no-boxes \
  --screenshot "$picture.tmp" --screenshot-at-update "$update" >/dev/null

if [ ! -s "$picture.tmp" ]; then
  echo "screenshot.sh: tavisk-gui saved no picture" >&2
  exit 1
fi
mv "$picture.tmp" "$picture"
echo "Saved $picture"
