#!/usr/bin/env bash
# Builds and runs the processBlock benchmark: real-time factors at 48 kHz, stereo, 512-sample
# blocks, for the default and the heavy setting, each next to the plain reference engine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir"
cmake --build "$build_dir" -j"$(nproc)" --target mottlewisp_bench
"$build_dir/bench/mottlewisp_bench" --benchmark_min_time=2 "$@"
