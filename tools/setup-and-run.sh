#!/usr/bin/env bash
# Installs what is needed, builds the plug-in in all its formats and installs the VST3 and
# LV2 bundles for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir"
cmake --build "$build_dir" -j"$(nproc)" --target Mottlewisp_VST3 Mottlewisp_LV2 Mottlewisp_Standalone mottlewisp-render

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

# The main job without a host: the built-in demo through the plug-in's own processing.
mkdir -p out
demo="$(pwd)/out/mottlewisp-demo.wav"
"$build_dir/tools/mottlewisp-render" --demo "$demo" --seed 1 \
    --set grainMix1=0.7 --set grainDensity1=40 --set grainPitchSpread1=7 --set grainScatter1=0.6 \
    --set gateOn2=on --set gateDiv2=1/16 --set lfoOn0=on --set lfoD_ctr0=0.8 --set masterMix=0.8
echo "Demo render written:   $demo"
