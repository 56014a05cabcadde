#!/usr/bin/env bash
# Builds and runs the processBlock benchmark: real-time factors at 48 kHz, stereo, in blocks of
# 32, 64, 128 and 512 samples, for the default and the heavy setting, each next to the plain
# reference engine, and the cost of a one-sample block (what every block pays); each instance's
# cost in a session of sixteen next to one instance alone; and a minute of 64-sample blocks timed
# one by one (steady clock and the thread's CPU clock; median, 99th and 99.9th percentile,
# slowest, where the slowest happen, and each block's fastest over the runs, which leaves out what
# the machine's other load added). Arguments go to the benchmark; --block_times_runs=N sets the
# runs of the block timing (default 3, 0 for none). For medians over five runs of each, measured
# alternately (the summary gives the medians and their ranges):
#   bash tools/run-benchmarks.sh --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir"
cmake --build "$build_dir" -j"$(nproc)" --target mottlewisp_bench
"$build_dir/bench/mottlewisp_bench" --benchmark_min_time=2 "$@"
