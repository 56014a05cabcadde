#!/usr/bin/env bash
# Installs what is needed, builds the plug-in in all its formats and installs the VST3 and
# LV2 bundles for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j"$(nproc)" --target Mottlewisp_VST3 Mottlewisp_LV2 Mottlewisp_Standalone

artefacts="$build_dir/src/Mottlewisp_artefacts/Release"
vst3_dest="$HOME/.vst3"
lv2_dest="$HOME/.lv2"
mkdir -p "$vst3_dest" "$lv2_dest"
rm -rf "$vst3_dest/Mottlewisp.vst3" "$lv2_dest/Mottlewisp.lv2"
cp -R "$artefacts/VST3/Mottlewisp.vst3" "$vst3_dest/"
cp -R "$artefacts/LV2/Mottlewisp.lv2" "$lv2_dest/"

echo "VST3 bundle installed: $vst3_dest/Mottlewisp.vst3"
echo "LV2 bundle installed:  $lv2_dest/Mottlewisp.lv2"
echo "Standalone program:    $(pwd)/$artefacts/Standalone/Mottlewisp"
