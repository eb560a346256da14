#!/bin/bash
# SPDX-License-Identifier: MIT
# The programs configure with nothing but what they need: a fresh build
# directory with BUILD_TESTING=OFF, where GoogleTest and Google Benchmark
# cannot be found, configures; GoogleTest is never looked for, benchmarks are
# off because their library is missing, and no test or benchmark is built.
# Usage: minimal_configure_test.sh CMAKE SOURCE_DIR GENERATOR
set -u
cmake=$1 source=$2 generator=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk-minimal.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" -S "$source" -B "$tmp/build" -G "$generator" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  --trace-expand --trace-redirect="$tmp/trace" >"$tmp/log" 2>&1 || { cat "$tmp/log"; echo "FAIL: configure"; exit 1; }

# Calls made from the project's own files (the trace names each file and line).
grep -E "^$source/.*\): +find_package\(" "$tmp/trace" >"$tmp/finds"
cat "$tmp/finds"
grep -qiE 'find_package\((GTest|GMock)\b' "$tmp/finds" && fail "GoogleTest was looked for"
grep -E 'find_package\(benchmark\b' "$tmp/finds" | grep -qv QUIET && fail "Google Benchmark was required"
grep -qE 'find_package\(Qt6 .*\bTest\b' "$tmp/finds" && fail "Qt Test was looked for"
grep -qx 'VELK_BENCHMARKS:BOOL=OFF' "$tmp/build/CMakeCache.txt" || fail "benchmarks not off without their library"

# The programs are targets and no test or benchmark is (Ninja's build file
# names every target as "build NAME:").
if [ -f "$tmp/build/build.ninja" ]; then
  for t in velk velk-sim; do
    grep -qE "^build $t:" "$tmp/build/build.ninja" || fail "no target $t"
  done
  extra=$(grep -oE '^build [^ :]*(_tests|velk-bench):' "$tmp/build/build.ninja")
  [ -z "$extra" ] || fail "test or benchmark targets: $extra"
else
  echo "not checked with generator $generator: the targets"
fi

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "configured without test or benchmark libraries"
