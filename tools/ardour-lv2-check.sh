#!/usr/bin/env bash
# Shows what Ardour 7 makes of the plug-in's controls, the LV2 next to the VST3. For each format,
# Ardour's headless Lua tool (ardour7-lua, tools/ardour-lv2-check.lua) creates a session with one
# stereo track on Ardour's dummy audio backend, inserts the plug-in, reads every control as Ardour
# holds it, sets four, reads again, saves, then loads the session again and reads once more.
# For the LV2 it also reads the four values back from the plug-in's own saved state.
#
# Usage: tools/ardour-lv2-check.sh [FOLDER]
#   FOLDER keeps the sessions and logs (default: a temporary folder, removed afterwards).
#   MOTTLEWISP_BUILD_DIR as for the other tools.
#
# Not part of the tests or CI. Needs Debian's ardour package (Ardour 7.3 on Debian 12): when
# ardour7-lua is missing, this script installs that package with apt, non-interactively.
# Ardour runs with a home and configuration of its own, so the user's Ardour settings, plug-in
# caches and the plug-in's own files stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

if ! command -v ardour7-lua >/dev/null; then
    echo "ardour-lv2-check: installing Debian's ardour package (it brings ardour7-lua)"
    SUDO=
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends ardour </dev/null
fi
vst3_scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$vst3_scanner" ] || { echo "ardour-lv2-check: $vst3_scanner is missing" >&2; exit 1; }

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --preset release -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target Mottlewisp_LV2 Mottlewisp_VST3
artefacts="$build_dir/src/Mottlewisp_artefacts/Release"

if [ $# -ge 1 ]; then
    work=$(realpath -m "$1")
    rm -rf "$work"
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/home" "$work/config/ardour7" "$work/cache" "$work/lv2" "$work/vst3"
cp -r "$artefacts/LV2/Mottlewisp.lv2" "$work/lv2/"
cp -r "$artefacts/VST3/Mottlewisp.vst3" "$work/vst3/"
# Ardour takes a VST3 cache entry as stale unless the bundle is older than the entry.
find "$work/lv2" "$work/vst3" -exec touch -d "@$(($(date +%s) - 120))" {} +

# The dummy backend is hidden unless asked for; the VST3 is looked for in this folder only.
cat >"$work/config/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$work/vst3"/>
  </Config>
</Ardour>
EOF

in_ardour_env() {
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
        LV2_PATH="$work/lv2" "$@"
}

# ardour7-lua only reads the VST3 cache; the scanner writes it.
in_ardour_env env LD_LIBRARY_PATH=/usr/lib/ardour7 "$vst3_scanner" -q "$work/vst3/Mottlewisp.vst3"

script="$PWD/tools/ardour-lv2-check.lua"
for format in LV2 VST3; do
    for phase in create reload; do
        log="$work/$format-$phase.log"
        if ! in_ardour_env timeout 300 ardour7-lua "$script" "$format" "$phase" "$work/session-$format" \
            >"$log" 2>&1 || grep -q "^Error:" "$log"; then
            tail -n 20 "$log" >&2
            echo "ardour-lv2-check: the $format $phase step failed (log: $log)" >&2
            exit 1
        fi
        grep -E "^(SUMMARY|VALUE|STATE) " "$log"
    done
done

echo
for format in LV2 VST3; do
    awk -v format="$format" '
        $1 == "SUMMARY" && $2 == format {
            split($4, c, "="); split($5, m, "="); split($6, z, "=")
            if (c[2] != m[2]) { bad = bad sep sprintf(" %s: %d of %d differ (%d read 0)", $3, c[2] - m[2], c[2], z[2]); sep = "," }
            n++
        }
        END {
            if (n != 3) { print format ": incomplete run"; exit }
            if (bad == "") print format ": Ardour shows the plug-in'"'"'s values on insert, after setting and after reload"
            else print format ": Ardour'"'"'s controls do not show the plug-in'"'"'s values:" bad
        }' "$work/$format-create.log" "$work/$format-reload.log"
done
if [ $# -ge 1 ]; then echo "sessions and logs: $work"; fi
