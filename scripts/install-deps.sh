#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for both builds and every suite.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  g++-mingw-w64-x86-64-posix wine wine64
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libre2-dev libbrotli-dev brotli libsqlite3-dev sqlite3 zlib1g-dev
  clang-format python3 unicode-data
  clang-16 libclang-rt-16-dev
  liblnk-utils
  chromium fonts-inter fonts-noto-color-emoji
  libwebkit2gtk-4.1-dev xvfb x11-utils imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
