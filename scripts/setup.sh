#!/usr/bin/env bash
# Installs, with apt-get, whatever building and running Brackwell needs that is missing, and the
# packages named as arguments (scripts/test.sh names what only the tests need).
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-webengine-dev
      libcurl4-openssl-dev zlib1g-dev libarchive-dev libre2-dev putty-tools xdg-utils ca-certificates "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
