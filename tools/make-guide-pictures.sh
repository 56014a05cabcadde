#!/usr/bin/env bash
# Makes every picture of the README and the guide (docs/) from the real programs: the editor
# (mottlewisp-editor on a virtual display, cut with ImageMagick) and the renderer
# (mottlewisp-render of the built-in demo, drawn as spectrograms by SoX). Run it again when the
# editor or the factory presets change.
# Usage: tools/make-guide-pictures.sh [OUT_DIR]   (default docs/images)
# Installs SoX with apt when it is missing. Not part of the tests or CI.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:-docs/images}")

bash tools/install-deps.sh
if ! command -v sox >/dev/null; then
    SUDO=
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends sox </dev/null
fi

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target mottlewisp-editor mottlewisp-render
editor="$root/$build_dir/tools/mottlewisp-editor"
render="$root/$build_dir/tools/mottlewisp-render"

# The four factory presets the guide shows as spectrograms.
presets=("Drum Chop Highs" "Octave Shimmer" "Endless Pad" "Reverse Bloom")

work=$(mktemp -d)
display=90
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x3300x24 -nolisten tcp >/dev/null 2>&1 &
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
mkdir -p "$out"

# shot NAME [editor options...]: the editor as it opens with those options, a fresh home each
# time (so the factory presets are what the preset box lists), the areas it reports kept in
# $work/NAME.areas and the whole editor in $work/NAME.png.
shot() {
    local name=$1
    shift
    local home="$work/home-$name" log="$work/$name.log"
    mkdir -p "$home"
    HOME="$home" DISPLAY=":$display" "$editor" show --seconds 30 "$@" >"$log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 80); do
        grep -q "editor open" "$log" 2>/dev/null && break
        sleep 0.25
    done
    local size
    size=$(sed -n 's/^editor open: \([0-9]*\) x \([0-9]*\)$/\1x\2/p' "$log")
    [ -n "$size" ] || { cat "$log" >&2; echo "make-guide-pictures: the editor did not open" >&2; exit 1; }
    sleep 3 # the spectrum, meters and grains settle
    DISPLAY=":$display" import -window root -crop "${size}+0+0" +repage "$work/$name.png"
    grep '^area ' "$log" >"$work/$name.areas" || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# area NAME AREA: "X Y W H" of an area the editor reported in shot NAME.
area() { awk -v a="$2" '$1 == "area" && $2 == a { print $3, $4, $5, $6 }' "$work/$1.areas"; }

# cut SHOT OUT X Y W H [resize]: a part of a shot, as a small PNG.
cut() {
    local shot=$1 name=$2 x=$3 y=$4 w=$5 h=$6 resize=${7:-100%}
    convert "$work/$shot.png" -crop "${w}x${h}+${x}+${y}" +repage -resize "$resize" \
        -define png:compression-level=9 "$out/$name"
    echo "make-guide-pictures: $out/$name"
}

# The whole editor, for the top of the README: the LFO section collapsed so it fits a page.
shot editor --collapse lfo
read -r _ _ w h < <(echo 0 0 "$(identify -format '%w %h' "$work/editor.png")")
cut editor editor.png 0 0 "$w" "$h" 75%

# The spectrum with its four bands.
read -r x y w h < <(area editor spectrum)
cut editor spectrum.png "$x" "$y" "$w" "$h"

# One band strip with its band, gate and LFO blocks.
shot strip --set lfoOn1=1 --set lfoD_ctr1=0.6 --set gateOn1=1 --set grainMix1=0.5
read -r x y w h < <(area strip strip1)
cut strip band-strip.png "$x" "$y" "$w" "$h"

# The MIDI CC menu of a knob already bound to CC 20.
shot menu --bind grainSize1=20 --menu grainSize1 --mark grainSize1
read -r x y w h < <(area menu strip1)
cut menu midi-menu.png "$x" "$y" $((w + 220)) 330

# Hover help over a knob: the probe shot finds the knob, the second points at it.
read -r kx ky kw kh < <(area menu knob-grainSize1)
shot hover --hover "$((kx + kw / 2)),$((ky + kh / 3))"
cut hover hover-help.png $((kx - 40)) $((ky - 10)) 440 220

# A new user's preset box, open: the factory presets the first start put into the folder.
shot presets --dialog presets
read -r x y w h < <(area presets presets)
cut presets preset-list.png $((x - 20)) 0 $((w + 40)) 560

# The save dialog, centred on the editor.
shot save --dialog save
read -r _ _ w h < <(echo 0 0 "$(identify -format '%w %h' "$work/save.png")")
cut save save-dialog.png $((w / 2 - 220)) $((h / 2 - 110)) 440 220

# The demo dry and through four factory presets, as spectrograms of the left channel.
spectrogram() { # WAV OUT TITLE
    sox -V1 "$1" -n remix 1 spectrogram -x 640 -y 240 -z 90 -t "$3" -c "" -o "$out/$2"
    echo "make-guide-pictures: $out/$2"
}
HOME="$work/home-render" "$render" --seed 1 --demo "$work/dry.wav" >/dev/null
spectrogram "$work/dry.wav" spectrogram-dry.png "Demo, dry"
for preset in "${presets[@]}"; do
    file=$(echo "$preset" | tr '[:upper:] ' '[:lower:]-')
    HOME="$work/home-render" "$render" --seed 1 --preset "$preset" --demo "$work/$file.wav" >/dev/null
    spectrogram "$work/$file.wav" "spectrogram-$file.png" "Demo through \"$preset\""
done

du -h "$out"/*.png
