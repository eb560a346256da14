#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Streaming 20 readings a second to a file: velk-cli's share of one core,
# measured from /proc over SECONDS (default 15). Builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target velk-cli velk-cli-stream-cost >/dev/null
./build/bench/velk-cli-stream-cost ./build/velk-cli "$seconds"
