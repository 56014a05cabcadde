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
# caches and the plug-in's own files stay untouched (tools/ardour-common.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ardour_tool=ardour-lv2-check
# shellcheck source-path=SCRIPTDIR/..
source tools/ardour-common.sh

ardour_install
ardour_build Mottlewisp_LV2 Mottlewisp_VST3
ardour_work "$@"
ardour_home LV2 VST3
ardour_scan_vst3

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
