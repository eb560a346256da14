#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: once in an ordinary
# build, then the Windows build's tests through Wine, then once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes each part that
# takes outside bytes for about 20 s (VELK_FUZZ_SECONDS) with clang's
# libFuzzer. At the end, however it ends, a table says how long each phase
# took.
#
# The suites spend much of their time waiting (for a board's period, a
# window, Wine); the next build runs beside each of them, at a lower
# priority so that it takes only what the tests leave, its output in a log
# of its own that is shown when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }
run_start=$(now)
rows=()  # name|seconds|the phase it ran beside
phase_name=""
phase_start=0
end_phase() {
  [ -n "$phase_name" ] || return 0
  rows+=("$phase_name|$(seconds "$phase_start" "$(now)")|")
  phase_name=""
}
phase() { end_phase; phase_name=$1; phase_start=$(now); echo "== $1" >&2; }

beside_name=""
beside_log=""
beside_pid=""
# beside NAME LOG COMMAND...: COMMAND in the background, niced, into LOG.
beside() {
  beside_name=$1 beside_log=$2
  shift 2
  mkdir -p "$(dirname "$beside_log")"
  echo "== $beside_name (beside the next phase; output in $beside_log)" >&2
  (
    start=$(now) status=0
    renice -n 10 -p "$BASHPID" >/dev/null
    "$@" >"$beside_log" 2>&1 || status=$?
    echo "$start $(now)" >"$beside_log.times"
    exit "$status"
  ) &
  beside_pid=$!
}
# Waits for the build beside; its failure ends the run.
join_beside() {
  [ -n "$beside_pid" ] || return 0
  local status=0 start end
  wait "$beside_pid" || status=$?
  beside_pid=""
  read -r start end <"$beside_log.times"
  local partner=${rows[-1]%%|*}
  rows+=("$beside_name|$(seconds "$start" "$end")|$partner")
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$beside_log" >&2
    echo "$beside_name failed (all of its output: $beside_log)" >&2
    exit "$status"
  fi
}
stop_tree() {
  local child
  for child in $(pgrep -P "$1" || true); do stop_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
phase_table() {
  local status=$? row name secs how
  end_phase
  [ -z "$beside_pid" ] || stop_tree "$beside_pid"
  echo
  printf '%-26s %8s\n' phase seconds
  for row in "${rows[@]}"; do
    IFS='|' read -r name secs how <<<"$row"
    printf '%-26s %8s  %s\n' "$name" "$secs" "${how:+(beside $how)}"
  done
  printf '%-26s %8s\n' total "$(seconds "$run_start" "$(now)")"
  [ "$status" -eq 0 ] || echo "(stopped by a failure, status $status)"
}
trap phase_table EXIT

phase install
./scripts/install-deps.sh --test
end_phase

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every build of the run compiles each target's sources as one (unity
# builds): the Qt, GoogleTest and JSON headers are read, and their templates
# made, once per target instead of once per file. The ordinary build keeps
# its optimisation with line tables only (-g1): backtraces keep their
# lines, and full debug information would cost the build more than half
# again.
#
# gold, where binutils still has it, links the test programs in half the
# time of the default linker.
linker=()
if ld.gold --version >/dev/null 2>&1; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold)
fi
phase "build: ordinary"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${linker[@]}" >/dev/null
cmake --build build -j "$jobs"
end_phase

# The Windows build, cross-built with mingw-w64; its tests run through Wine
# against far ends from the ordinary build above (CMakePresets.json).
build_windows() {
  cmake --preset windows -DCMAKE_UNITY_BUILD=ON >/dev/null
  cmake --build build-windows -j "$jobs"
}
# -Og: compiled as fast as -O0, and the suite runs a little faster; -O1
# takes three times as long to compile under the sanitizers. Line tables
# give the reports their lines.
build_sanitizers() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_SANITIZE=ON -DVELK_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" "${linker[@]}" >/dev/null
  cmake --build build-asan -j "$jobs"
}
build_fuzzers() {
  cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_UNITY_BUILD=ON >/dev/null
  cmake --build build-fuzz -j "$jobs"
}

beside "build: windows" build-logs/windows.log build_windows
# The suites wait more than they compute: twice as many tests at a time as
# there are cores.
phase "tests: ordinary"
ctest --test-dir build --output-on-failure -j "$((2 * jobs))"
end_phase
join_beside

beside "build: sanitizers" build-logs/sanitizers.log build_sanitizers
phase "tests: windows (wine)"
# Two Wine sessions, a test of each at a time (tests/wine/CMakeLists.txt):
# on two cores that is as many tests as cores; a third core takes the font test.
ctest --test-dir build-windows --output-on-failure -j "$jobs"
end_phase
join_beside

# Fuzzing starts from the seed corpus in tests/fuzz/corpus/<target>; what it
# finds new stays in build-fuzz/corpus. An input that crashes is written into
# the seed corpus itself (crash-<hash>), where, once committed, it is replayed
# by every ordinary test run. One fuzzer a core at a time; each still runs
# its full time.
fuzz_seconds=${VELK_FUZZ_SECONDS:-20}
fuzz() {
  local target=$1 status=0
  mkdir -p "build-fuzz/corpus/$target"
  ./build-fuzz/fuzz_"$target" -max_total_time="$fuzz_seconds" -max_len=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="tests/fuzz/corpus/$target/crash-" \
    "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" 2>"build-fuzz/$target.log" || status=$?
  echo "$status" >"build-fuzz/$target.status"
}
targets=(line_reader reading_parser parameter_parser profile port_map calibration)
# The fuzzers' build and their runs go beside the sanitizers' suite, which
# waits more than it computes; each fuzzer still runs its full time.
build_and_fuzz() {
  build_fuzzers || return 1
  for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    echo "fuzzing $target for ${fuzz_seconds} s"
    rm -f "build-fuzz/$target.status"
    fuzz "$target" &
  done
  wait
  failed=()
  for target in "${targets[@]}"; do
    if [ "$(cat "build-fuzz/$target.status" 2>/dev/null)" != 0 ]; then
      failed+=("$target")
      tail -n 40 "build-fuzz/$target.log"
    fi
    echo "$target:"
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "build-fuzz/$target.log" || true
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found crashes in: ${failed[*]} (inputs kept in tests/fuzz/corpus)" >&2
    exit 1
  fi
}

beside "fuzzing (build and runs)" build-logs/fuzzing.log build_and_fuzz
phase "tests: sanitizers"
ctest --test-dir build-asan --output-on-failure -j "$((2 * jobs))"
end_phase
join_beside
grep -E '^[a-z_]+:$|stat::' build-logs/fuzzing.log || true
