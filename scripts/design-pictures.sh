#!/usr/bin/env bash
# Draws the pictures of the design outputs for README.md and docs/mechanics.md:
#   scripts/design-pictures.sh
#   docs/longwall-pillars.png   `tavisk plot --pillars` of the longwall example, last step
#   docs/longwall-profile.png   `tavisk profile` across its chain pillars, every step
#   docs/material-laws.png      the six element stress laws (scripts/plot_laws.py)
#   docs/edge-effect.png        a grid edge's effect on a run (scripts/plot_edge_effect.py)
# and prints the first columns of the example's pillar table at its last step as
# a Markdown table (the excerpt in README.md).  Runs the example in a scratch
# copy of its folder.  TAVISK=path/to/tavisk uses a program already built;
# otherwise it builds build/release like scripts/map-picture.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tavisk="${TAVISK:-}"
if [ -z "$tavisk" ]; then
  "$here/scripts/setup.sh"
  mkdir -p "$here/build"
  "$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF -DTAVISK_BENCH=OFF >/dev/null
  tavisk="$here/build/release/tavisk"
fi
tavisk="$(realpath "$tavisk")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/examples/longwall/longwall.inp" "$work/"
input="$work/longwall.inp"
"$tavisk" run --quiet "$input" >/dev/null

export QT_QPA_PLATFORM=offscreen
mkdir -p "$here/docs"
"$tavisk" plot "$input" --column stress --pillars -o "$work/pillars.png" >/dev/null
mv "$work/pillars.png" "$here/docs/longwall-pillars.png"
"$tavisk" profile "$input" --from 0,120 --to 400,120 -o "$work/profile" >/dev/null
mv "$work/profile.png" "$here/docs/longwall-profile.png"
/usr/bin/python3 "$here/scripts/plot_laws.py" "$here/docs/material-laws.png" >/dev/null
/usr/bin/python3 "$here/scripts/plot_edge_effect.py" "$tavisk" "$here/docs/edge-effect.png" 2>/dev/null
echo "Saved docs/longwall-pillars.png, docs/longwall-profile.png, docs/material-laws.png, docs/edge-effect.png" >&2

# The excerpt: pillars of the last step (abutments left out).
/usr/bin/python3 - "$work/longwall_pillars.csv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
last = max(int(r["step"]) for r in rows)
cols = ["id", "width (m)", "length (m)", "width/height", "mean stress (MPa)", "load increase (MN)",
        "yielded fraction", "core width (m)", "strength (MPa)", "stress SF", "strain SF", "past peak", "flags"]
print("| " + " | ".join(cols) + " |")
print("|" + "---:|" * (len(cols) - 2) + "---|---|")
for r in rows:
    if int(r["step"]) == last and r["kind"] == "pillar":
        print("| " + " | ".join(r[c] for c in cols) + " |")
PY
