#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The read-attempt timing of the Windows build under Wine: one-byte reads on a
# silent COM port of the build's own Wine session (see tests/wine/), then two
# whole empty lines. Not while the Windows tests run: they share the session.
#   bench/read_attempts_wine.sh [WINDOWS_BUILD_DIR] [ATTEMPTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
attempts=${2:-500}
host=$(sed -n 's/^VELK_HOST_BUILD_DIR:PATH=//p' "$build/CMakeCache.txt")
state=$build/wine
session=$root/tests/wine/wine_session.sh

cmake --build "$build" --target velk-read-attempts >/dev/null
"$session" start "$state" "$host" 5 7
trap '"$session" stop "$state"' EXIT
WINEPREFIX=$state/prefix WINEDEBUG=-all wine "$build/bench/velk-read-attempts.exe" COM7 "$attempts"
