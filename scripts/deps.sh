#!/usr/bin/env bash
# The one list of Debian packages this project builds, tests and runs with.
# Installs only what is missing; safe to run again.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # GUI layer and text
  qt6-base-dev libgl-dev libicu-dev
  # engine codecs and encryption
  zlib1g-dev libbz2-dev libcrypto++-dev
  # reports and upload
  libjpeg-dev libgif-dev libtiff-dev libxlsxwriter-dev libcurl4-openssl-dev
  # the fonts every report is painted with, so its output is the same everywhere
  fonts-liberation
  # comparison benchmark and test oracles / peers
  libsqlite3-dev python3 python3-pyftpdlib coreutils xxd
  # outside readers of the report exports
  python3-pil python3-openpyxl poppler-utils
  # fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
