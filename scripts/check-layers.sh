#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
#
#   core <- input <- kernels (solver, grids, evaluation) <- reports <- run
#   results (reading results back, export) on core, input and kernels
#   build (the model builder) on core and input
#   calibrate (calibration of a description on single-panel runs) on build, run and results
#   front ends (app/*) on everything, render below cli and gui; python (the package) beside them
#
# A file may include its own layer and the layers listed for it below.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here/src"

allowed() { # layer of the including file -> the folders it may include
  case "$1" in
    core) echo "core" ;;
    input) echo "core input" ;;
    solver|grids|evaluation) echo "core input solver grids evaluation" ;;
    reports) echo "core input solver grids evaluation reports" ;;
    run) echo "core input solver grids evaluation reports run" ;;
    results) echo "core input solver grids evaluation results" ;;
    build) echo "core input build" ;;
    calibrate) echo "core input solver grids evaluation reports run results build calibrate" ;;
    app/render) echo "core input solver grids evaluation reports run results build app/render" ;;
    app/cli|app/gui) echo "core input solver grids evaluation reports run results build calibrate app/render app/$(basename "$1")" ;;
    app/python) echo "core input solver grids evaluation reports run results build calibrate app/python" ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  dir="$(dirname "$file")"
  case "$dir" in app/*) layer="$dir" ;; *) layer="${dir%%/*}" ;; esac
  ok="$(allowed "$layer")"
  if [ -z "$ok" ]; then
    echo "check-layers: $file is in no known layer ($layer): add its folder to scripts/check-layers.sh" >&2
    status=1
    continue
  fi
  while IFS= read -r inc; do
    target="$(dirname "$inc")"
    case "$target" in app/*) tlayer="$target" ;; *) tlayer="${target%%/*}" ;; esac
    if ! [[ " $ok " == *" $tlayer "* ]]; then
      echo "check-layers: $file includes \"$inc\": $layer may not include $tlayer" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort)

if [ "$status" -eq 0 ]; then echo "check-layers: every include stays in its layer or goes down"; fi
exit "$status"
