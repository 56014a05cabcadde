#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds everything and runs the whole test suite
# through CTest. The editor tests need a display; without one the suite runs under a virtual X
# server. The sanitizer and fuzzing builds are tools/run-sanitizers.sh (docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

# The code as clang-format writes it, before anything is built.
bash tools/check-format.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir"
cmake --build "$build_dir" -j"$(nproc)"

run_ctest=(ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)")
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${run_ctest[@]}"
else
    "${run_ctest[@]}"
fi
