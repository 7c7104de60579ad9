#!/usr/bin/env bash
# Runs the probability example's study and keeps its distribution plot as
# docs/study-pillars.png (the README's picture): scripts/study-pictures.sh [BUILD]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/dev}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/examples/pillar-probability/pillars.toml" "$here/examples/pillar-probability/pillars-study.toml" "$work/"
PYTHONPATH="$build/python" /usr/bin/python3 -m tavisk.study "$work/pillars-study.toml" --quiet
cp "$work/pillars_distributions.png" "$here/docs/study-pillars.png"
grep -A2 'least_sf' "$work/pillars_report.txt" | head -6
