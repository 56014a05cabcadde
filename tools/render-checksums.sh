#!/usr/bin/env bash
# Prints a SHA-256 of every render in a fixed set (the demo at the defaults, through every
# factory preset, at the heavy setting, in mono, at odd block sizes, with automation-like
# settings), once per kernel set the processor runs. Compare two builds' lists to show that a
# change leaves every output sample as it was:
#   bash tools/render-checksums.sh > before.txt   (build, change, build)
#   bash tools/render-checksums.sh > after.txt && diff before.txt after.txt
# Uses build/tools/mottlewisp-render (MOTTLEWISP_BUILD_DIR for another build folder) and a
# scratch home, so the user's own presets never stand in for factory ones.
set -euo pipefail
cd "$(dirname "$0")/.."

render="${MOTTLEWISP_BUILD_DIR:-build}/tools/mottlewisp-render"
[ -x "$render" ] || { echo "render-checksums: build $render first" >&2; exit 1; }
render=$(realpath "$render")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DOCUMENTS_DIR="$scratch/home/Documents"
mkdir -p "$HOME"

# The heavy setting of the benchmark: every band dense, long, pitched, driven, reversed, every
# LFO target moving, gate and Bleed on.
heavy=()
targets=(ctr wid mix pit sct gph siz den rev drv)
for b in 0 1 2 3; do
    for kv in bandEnabled=on grainDensity=500 grainSize=100 grainPitchSpread=12 grainScatter=0.5 \
              grainDrive=0.8 grainRevProb=50 grainMix=1 lfoOn=on gateOn=on feedbackAmt=0.5; do
        heavy+=(--set "${kv%%=*}$b=${kv#*=}")
    done
    for k in "${!targets[@]}"; do
        heavy+=(--set "lfoD_${targets[$k]}$b=1" --set "lfoM_${targets[$k]}$b=$((k % 8 + 1))")
    done
done
heavy+=(--set limiterOn=on)

# A mono input: the demo's left channel.
"$render" --demo "$scratch/demo.wav" --seed 1 >/dev/null
python3 - "$scratch/demo.wav" "$scratch/mono.wav" <<'EOF'
import struct, sys, wave
src = open(sys.argv[1], 'rb').read()
i = src.index(b'data')
n = struct.unpack('<I', src[i + 4:i + 8])[0]
frames = src[i + 8:i + 8 + n]
left = b''.join(frames[k:k + 4] for k in range(0, len(frames), 8))
fmt = struct.pack('<HHIIHH', 3, 1, 48000, 48000 * 4, 4, 32)
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(left)) + left
open(sys.argv[2], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
EOF

cases=()
cases+=("defaults|--demo")
cases+=("heavy|--demo ${heavy[*]}")
cases+=("heavy-block37|--demo --block-size 37 ${heavy[*]}")
cases+=("heavy-mono|$scratch/mono.wav ${heavy[*]}")
cases+=("gains-mix|--demo --set dryIn=-6 --set masterMix=0.4 --set masterOut=-3 --set bandGain1=-12 --set grainMix1=0.7")
while IFS= read -r name; do
    cases+=("preset $name|--demo --preset")
done < <("$render" --list-presets | sed -n 's/^  factory  //p')

for kernels in sse2 avx2 avx512; do
    for entry in "${cases[@]}"; do
        label=${entry%%|*}
        read -r -a args <<<"${entry#*|}"
        out="$scratch/out.wav"
        if [[ $label == preset\ * ]]; then
            MOTTLEWISP_KERNELS=$kernels "$render" "${args[@]}" "${label#preset }" "$out" --seed 7 --tail 1 >/dev/null
        else
            MOTTLEWISP_KERNELS=$kernels "$render" "${args[@]}" "$out" --seed 7 --tail 1 >/dev/null
        fi
        printf '%s  %s  %s\n' "$(sha256sum "$out" | cut -c1-16)" "$kernels" "$label"
    done
done
