#!/usr/bin/env bash
# Installs what Tavisk needs to build, test and run on Debian 12 (as root).
# Idempotent: packages already present are not fetched again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libgdal-dev libtomlplusplus-dev gdal-bin
  qt6-base-dev libgl-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth
  python3-matplotlib
  python3-dev pybind11-dev python3-numpy python3-scipy python3-xarray python3-netcdf4
  python3-distributed python3-pytest libomp-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages and not root: run this as root (apt-get needs it)." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
