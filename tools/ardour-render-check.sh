#!/usr/bin/env bash
# Compares Ardour 7's export of the VST3 with mottlewisp-render, sample for sample. Ardour's
# headless Lua tool (ardour7-lua, tools/ardour-render-check.lua) writes a stereo pluck (a WAV
# file), makes a 48 kHz session on Ardour's dummy audio backend with one stereo track, the VST3
# inserted at its defaults and the file as a region at the start of the track (with Ardour's
# default fades), and exports the session range through Ardour's own export. mottlewisp-render
# renders the same file; the two are aligned on the pluck and compared. Three cases:
#   - the pluck 0.25 s into the file, exported right after the session is loaded;
#   - the same session, but the transport plays the pluck through the plug-in once before the
#     export (as when listening before exporting);
#   - the pluck from the file's first sample, so from the region's first sample.
# For each it prints where the export differs from the render (sample numbers counted from the
# pluck's first sample), the largest difference and the level of the first 1024 samples. To tell
# the host's part from the plug-in's, each session is also exported without the plug-in: that is
# what Ardour feeds the plug-in. It is compared with the file, rendered, and that render compared
# with the export. At the plug-in's defaults no grain is heard, so the host's random seeding does
# not matter and export and render can be identical bit for bit.
#
# Usage: tools/ardour-render-check.sh [--buffer N] [FOLDER]
#   --buffer N  the dummy backend's buffer size, the plug-in's block size in Ardour (default 1024)
#   FOLDER keeps the signals, the sessions, the renders and the logs (default: a temporary
#   folder, removed afterwards). MOTTLEWISP_BUILD_DIR as for the other tools.
#
# Not part of the tests or CI. Needs Debian's ardour package (Ardour 7.3 on Debian 12): when
# ardour7-lua is missing, this script installs that package with apt, non-interactively.
# Ardour runs with a home and configuration of its own, so the user's Ardour settings, plug-in
# caches and the plug-in's own files stay untouched (tools/ardour-common.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ardour_tool=ardour-render-check
# shellcheck source-path=SCRIPTDIR/..
source tools/ardour-common.sh

buffer=1024
keep=
while [ $# -gt 0 ]; do
    case "$1" in
        --buffer) buffer=$2; shift 2 ;;
        -*) echo "ardour-render-check: unknown option $1" >&2; exit 2 ;;
        *) keep=$1; shift ;;
    esac
done

ardour_install
ardour_build Mottlewisp_VST3 mottlewisp-render
renderer="$PWD/$build_dir/tools/mottlewisp-render"
ardour_work ${keep:+"$keep"}
ardour_home VST3
mkdir -p "$work/config/ardour7/export"
# Ardour's export takes its format from a preset: 32-bit float WAV at the session's rate,
# nothing added, trimmed or normalised (Ardour's own "BWAV 32float Export" format).
cat >"$work/config/ardour7/export/render-check.preset" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="0f3c2a5e-5c51-4d2b-9a53-7d1e2f6b8c41" name="render-check">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="/tmp"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

ardour_scan_vst3

script="$PWD/tools/ardour-render-check.lua"
# ardour7-lua 7.3 now and then aborts when it frees an export's port channels (glibc finds the
# heap corrupted; seen in about one in five exports of the session without the plug-in): a step
# that ends so is run again, up to three times.
lua_step() {
    local log=$1
    shift
    local attempt
    for attempt in 1 2 3; do
        if (in_ardour_env timeout 300 ardour7-lua "$script" "$@" >"$log" 2>&1) 2>/dev/null &&
            ! grep -q "^Error:" "$log"; then
            return 0
        fi
        grep -q "^Error:" "$log" && break
        mv "$log" "$log.$attempt"
    done
    tail -n 20 "$log" >&2
    echo "ardour-render-check: the step \"$*\" failed (log: $log)" >&2
    exit 1
}

signal() { # NAME LEAD_SECONDS: the pluck file and its render
    lua_step "$work/$1-signal.log" pluck "$work/$1.wav" "$2"
    "$renderer" "$work/$1.wav" "$work/$1-render.wav" >"$work/$1-render.log"
    awk '$1 == "FRAMES" { print $2 }' "$work/$1-signal.log"
}

session() { # SIGNAL FRAMES SESSION
    lua_step "$work/$3-create.log" create "$work/$3" "$work/$1.wav" "$2" "$buffer"
}

# One compare log as a phrase: "identical ..." or where and how much the two differ.
describe() {
    awk '
        $1 == "IDENTICAL" { verdict = "identical, bit for bit" }
        $1 == "DIFFER" {
            for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
            db = $0; sub(/.*\(/, "", db); sub(/\).*/, "", db)
            verdict = sprintf("differ from sample %d to %d of the pluck (%d samples), " \
                              "largest difference %s (%s) at %d",
                              v["first"], v["last"], v["span"], v["max"], db, v["maxAt"])
        }
        $1 == "LEVEL" {
            split($3, e, "="); split($4, r, "=")
            level = sprintf("; first 1024 samples %+.2f dB", e[2] - r[2])
        }
        END { printf "%s%s\n", verdict, (verdict ~ /^differ/ ? level : "") }
    ' "$1"
}

# What Ardour feeds the plug-in: the session without it, exported, compared with the file and
# rendered.
host_input() { # SIGNAL SESSION
    rm -rf "$work/$2-input"
    cp -r "$work/$2" "$work/$2-input"
    lua_step "$work/$2-strip.log" strip "$work/$2-input"
    lua_step "$work/$2-input-export.log" export "$work/$2-input" "$buffer" "$work/$2-input.wav" stop
    "$renderer" "$work/$2-input.wav" "$work/$2-input-render.wav" >"$work/$2-input-render.log"
    lua_step "$work/$2-input-compare.log" compare "$work/$1.wav" "$work/$1.wav" "$work/$2-input.wav"
}

check() { # LABEL SIGNAL SESSION EXPORT PLAY
    lua_step "$work/$4-export.log" export "$work/$3" "$buffer" "$work/$4.wav" "$5"
    lua_step "$work/$4-compare.log" compare "$work/$2.wav" "$work/$2-render.wav" "$work/$4.wav"
    lua_step "$work/$4-host-compare.log" compare "$work/$2.wav" "$work/$3-input-render.wav" "$work/$4.wav"
    printf '%s\n' "$1"
    printf '  export and render of the file:            %s\n' "$(describe "$work/$4-compare.log")"
    printf '  Ardour'"'"'s input to the plug-in and the file: %s\n' "$(describe "$work/$3-input-compare.log")"
    printf '  export and render of Ardour'"'"'s input:      %s\n' "$(describe "$work/$4-host-compare.log")"
}

frames=$(signal late 0.25)
session late "$frames" session-late
host_input late session-late
frames0=$(signal early 0)
session early "$frames0" session-early
host_input early session-early

echo
echo "Ardour 7 export against mottlewisp-render (VST3 at its defaults, 48 kHz, buffer $buffer):"
check "After silence (the pluck 0.25 s into the region), exported after loading:" \
    late session-late export-late stop
check "The same, but the transport played the pluck through the plug-in before the export:" \
    late session-late export-played play
check "The pluck at the region's first sample, exported after loading:" early session-early export-early stop
if [ -n "$keep" ]; then echo "signals, sessions, renders and logs: $work"; fi
