#!/usr/bin/env bash
# Builds and runs the processBlock benchmark: real-time factors at 48 kHz, stereo, 512-sample
# blocks, for the default and the heavy setting, each next to the plain reference engine, and
# each instance's cost in a session of sixteen next to one instance alone. Arguments go to the
# benchmark; for medians over five runs of each, measured alternately (the summary gives the
# medians and their ranges):
#   bash tools/run-benchmarks.sh --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir"
cmake --build "$build_dir" -j"$(nproc)" --target mottlewisp_bench
"$build_dir/bench/mottlewisp_bench" --benchmark_min_time=2 "$@"
