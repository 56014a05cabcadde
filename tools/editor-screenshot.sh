#!/usr/bin/env bash
# Takes a screenshot of the editor on a virtual display while audio runs through the plug-in.
# Usage: tools/editor-screenshot.sh OUT.png [mottlewisp-editor show options...]
# e.g.   tools/editor-screenshot.sh out/collapsed.png --collapse gate,lfo
# Set MOTTLEWISP_SOFTWARE_RENDERING=1 to draw without OpenGL.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$1
shift

# Xvfb and ImageMagick come with the build's packages; the folder may not be configured yet.
bash tools/install-deps.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target mottlewisp-editor
tool="$build_dir/tools/mottlewisp-editor"

home=$(mktemp -d)
display=90
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x3300x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
sleep 1

log="$home/editor.log"
HOME="$home" DISPLAY=":$display" "$tool" show --seconds 60 "$@" >"$log" 2>&1 &
for _ in $(seq 1 40); do
    grep -q "editor open" "$log" 2>/dev/null && break
    sleep 0.25
done
size=$(sed -n 's/^editor open: \([0-9]*\) x \([0-9]*\)$/\1x\2/p' "$log")
[ -n "$size" ] || { cat "$log" >&2; echo "the editor did not open" >&2; exit 1; }
sleep 3 # the spectrum and the strips settle

mkdir -p "$(dirname "$out")"
DISPLAY=":$display" import -window root -crop "${size}+0+0" +repage "$out"
echo "$out ($size)"
