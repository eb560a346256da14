#!/bin/bash
# SPDX-License-Identifier: MIT
# Makes the Debian package with cpack into OUT_DIR (emptied first), for the
# tests that inspect it.
# Usage: deb_build.sh CPACK BUILD_DIR OUT_DIR
set -u
cpack=$1 build=$2 out=$3
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: not installed: $tool (scripts/install-deps.sh installs dpkg-dev)"; exit 77; }
done
rm -rf "$out" && mkdir -p "$out" || exit 1
"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
rm -rf "$out/_CPack_Packages"
echo "made ${debs[0]}"
