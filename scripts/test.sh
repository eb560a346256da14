#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: once in an ordinary
# build, then the Windows build's tests through Wine, then once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes each part that
# takes outside bytes for about 20 s (VELK_FUZZ_SECONDS) with clang's
# libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Windows build, cross-built with mingw-w64; its tests run through Wine
# against far ends from the ordinary build above (CMakePresets.json).
cmake --preset windows >/dev/null
cmake --build build-windows -j "$jobs"
ctest --test-dir build-windows --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Fuzzing starts from the seed corpus in tests/fuzz/corpus/<target>; what it
# finds new stays in build-fuzz/corpus. An input that crashes is written into
# the seed corpus itself (crash-<hash>), where, once committed, it is replayed
# by every ordinary test run.
cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_seconds=${VELK_FUZZ_SECONDS:-20}
failed=()
for target in line_reader reading_parser parameter_parser profile port_map calibration; do
  mkdir -p "build-fuzz/corpus/$target"
  echo "fuzzing $target for ${fuzz_seconds} s"
  if ! "./build-fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -max_len=2048 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="tests/fuzz/corpus/$target/crash-" \
      "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" 2>"build-fuzz/$target.log"; then
    failed+=("$target")
    tail -n 40 "build-fuzz/$target.log"
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "build-fuzz/$target.log" || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found crashes in: ${failed[*]} (inputs kept in tests/fuzz/corpus)" >&2
  exit 1
fi
