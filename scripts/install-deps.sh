#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, testing and running need.
# Does nothing (and asks nothing of apt) when all of them are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libcli11-dev nlohmann-json3-dev libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev
  clang libclang-rt-14-dev
  fonts-ipafont-gothic qt6-translations-l10n
  xvfb xauth xdotool x11-utils
  mandoc locales-all
  # the package and a packager's checks on it
  desktop-file-utils appstream lintian dpkg-dev file fakeroot binutils
  # the Windows build and its tests through Wine
  g++-mingw-w64-x86-64-posix googletest wine wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
