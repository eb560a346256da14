#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and running need (--run, the
# default: what scripts/run.sh needs), or those and what the tests need
# besides (--test: scripts/test.sh). Does nothing (and asks nothing of apt)
# when all of them are present. --list prints the packages instead.
set -euo pipefail

usage() { echo "usage: $0 [--run | --test] [--list]" >&2; exit 2; }
set_name=run
list=false
for arg in "$@"; do
  case $arg in
    --run) set_name=run ;;
    --test) set_name=test ;;
    --list) list=true ;;
    *) usage ;;
  esac
done

# Building the three programs and running the window, on a screen or, with
# no display, under xvfb-run.
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libcli11-dev nlohmann-json3-dev libudev-dev
  libmosquitto-dev
  # velk-cli's delivery: InfluxDB over HTTP(S), its gzip, TLS and the spool's checksums
  libcurl4-openssl-dev zlib1g-dev libssl-dev
  libxcb1-dev
  fonts-ipafont-gothic qt6-translations-l10n
  xvfb xauth
)
# The tests, the benchmarks, the sanitizer and fuzzing builds, the package
# checks and the Windows build with its tests through Wine.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xdotool x11-utils
  mandoc locales-all
  # a screen reader's side of the accessibility bus
  dbus at-spi2-core python3-dbus python3-gi gir1.2-atspi-2.0
  # the package and a packager's checks on it
  desktop-file-utils appstream lintian dpkg-dev file fakeroot binutils
  # the Windows build and its tests through Wine
  g++-mingw-w64-x86-64-posix googletest wine wine64
  wixl msitools  # the Windows installer package and its tables' checks
  python3  # the window harness of the Windows tests
  # the server the InfluxDB lines are written to and the MQTT broker (each
  # started by its test on a loopback port), and the broker's command-line clients
  influxdb mosquitto mosquitto-clients
  openssl  # the certificates of the broker's TLS listener
)

packages=("${run_packages[@]}")
[ "$set_name" = test ] && packages+=("${test_packages[@]}")
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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
