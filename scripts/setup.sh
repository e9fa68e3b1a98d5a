#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages. Safe to run
# again: packages already present are skipped without touching apt.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  libuv1-dev libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev
  zlib1g-dev libdeflate-dev libsimdjson-dev libsodium-dev
  libcairo2-dev libfreetype-dev libpng-dev libjpeg-dev libsdl2-dev
  libcpp-httplib-dev libssl-dev libsqlite3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-open-sans xvfb xauth x11-utils curl tar libarchive-tools openssl python3 python3-pil python3-numpy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
