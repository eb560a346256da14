#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zip for Windows users made by cpack from the Windows build: its name
# says the program, the version and the system, and it holds both programs
# side by side under one folder of that name, with the licence and velk-cli's
# manual as text.
#   zip_test.sh CPACK WINDOWS_BUILD VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/velk-zip-test.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$cpack" -G ZIP -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
name=velk-$version-win64
[ -f "$out/$name.zip" ] || { echo "FAIL: no $name.zip; cpack made: $(cd "$out" && ls)" >&2; exit 1; }
python3 - "$out/$name.zip" "$name" <<'PY'
import sys, zipfile
path, top = sys.argv[1], sys.argv[2]
names = sorted(zipfile.ZipFile(path).namelist())
expected = sorted(f"{top}/{n}" for n in ("velk.exe", "velk-cli.exe", "LICENSE.txt", "velk-cli.txt"))
if names != expected:
    sys.exit(f"FAIL: the zip holds {names}, expected {expected}")
PY
