#!/usr/bin/env bash
# Installs what is missing, builds Tavisk and runs a model.
#   scripts/run-model.sh [MODEL.inp] [more tavisk run options]
# With no model it runs the bundled room-and-pillar example.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
mkdir -p "$here/build"
"$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF -DTAVISK_BENCH=OFF >/dev/null
model="${1:-$here/examples/room-and-pillar/room_and_pillar.inp}"
[ $# -gt 0 ] && shift
exec "$here/build/release/tavisk" run "$model" "$@"
