#!/usr/bin/env bash
# Measures the editor: its open time at scale 1 and what it costs while idle with audio running,
# drawn in software and through OpenGL where the display offers it. Runs on a virtual display
# when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target mottlewisp-editor

run() {
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1920x1800x24" "$@"
    else
        "$@"
    fi
}

# A home of its own, so that the user's presets, MIDI map and settings stay untouched.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
tool="$build_dir/tools/mottlewisp-editor"
HOME="$home" MOTTLEWISP_SOFTWARE_RENDERING=1 run "$tool" measure "$@" 2>/dev/null
echo
HOME="$home" run "$tool" measure "$@" 2>/dev/null
