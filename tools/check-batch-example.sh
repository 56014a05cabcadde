#!/usr/bin/env bash
# Runs the batch over several machines exactly as docs/rendering.md prints it, with this machine
# alone (machines=:) and the built renderer, over a small library whose names hold spaces.
# Checks the outputs, that a second run renders nothing, and that a run after an output was
# deleted renders that one again bit for bit.
# Usage: bash tools/check-batch-example.sh PATH/TO/mottlewisp-render
# Exits 77 (skipped) when GNU parallel is not installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
render=$(realpath "$1")
page="$root/docs/rendering.md"

if ! command -v parallel >/dev/null; then
    echo "check-batch-example: GNU parallel is not installed; skipped"
    exit 77
fi

fail() {
    echo "check-batch-example: $*" >&2
    exit 1
}

# The shell block between the page's markers, without its fences.
block=$(sed -n '/<!-- batch-example:begin -->/,/<!-- batch-example:end -->/p' "$page" |
    sed -e '/<!--/d' -e '/^```/d')
[ -n "$block" ] || fail "no example between the markers in $page"
grep -q '^machines=' <<<"$block" || fail "the example sets no machines= line"
grep -q '^render=' <<<"$block" || fail "the example sets no render= line"
# Only the two settings change: this machine alone, the program just built.
script=$(sed -e 's|^machines=.*|machines=:|' -e "s|^render=.*|render='$render'|" <<<"$block")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A home of its own, so the user's presets and settings neither take part nor change.
export HOME="$scratch/home"
mkdir -p "$HOME" "$scratch/library/loops/drums" "$scratch/library/loops/pads and keys"
cd "$scratch/library"

"$render" --demo loops/drums/kick.wav --seed 7 --block-size 256 >/dev/null
cp loops/drums/kick.wav "loops/pads and keys/kick.wav"
cp loops/drums/kick.wav "loops/pads and keys/slow pad.wav"

expected=(
    "renders/loops/drums/kick__Drum Chop Highs.wav"
    "renders/loops/drums/kick__Endless Pad.wav"
    "renders/loops/pads and keys/kick__Drum Chop Highs.wav"
    "renders/loops/pads and keys/kick__Endless Pad.wav"
    "renders/loops/pads and keys/slow pad__Drum Chop Highs.wav"
    "renders/loops/pads and keys/slow pad__Endless Pad.wav"
)

run_example() { # the page's block; its output to the file named
    bash -c "set -euo pipefail; $script" >"$1" 2>&1 || {
        cat "$1" >&2
        fail "the example failed"
    }
}

rendered_count() { # the renders each job reported, summed
    sed -n 's/^\([0-9][0-9]*\) rendered,.*/\1/p' "$1" | awk '{ n += $1 } END { print n + 0 }'
}

run_example "$scratch/first.log"
for f in "${expected[@]}"; do
    [ -s "$f" ] || fail "missing output: $f"
    [ "$(head -c 4 "$f")" = RIFF ] || fail "not a WAV file: $f"
done
made=$(find renders -type f -name '*.wav' | wc -l)
[ "$made" -eq ${#expected[@]} ] || fail "$made outputs, expected ${#expected[@]}"
[ "$(rendered_count "$scratch/first.log")" -eq ${#expected[@]} ] || fail "first run: $(cat "$scratch/first.log")"
# Equal inputs, equal settings and seed: equal outputs, whichever job made them.
cmp -s "${expected[0]}" "${expected[2]}" || fail "the same input and seed rendered differently"

run_example "$scratch/again.log"
[ "$(rendered_count "$scratch/again.log")" -eq 0 ] || fail "a second run rendered again: $(cat "$scratch/again.log")"

cp "${expected[5]}" "$scratch/kept.wav"
rm "${expected[5]}"
run_example "$scratch/resume.log"
[ "$(rendered_count "$scratch/resume.log")" -eq 1 ] || fail "the resumed run: $(cat "$scratch/resume.log")"
cmp -s "${expected[5]}" "$scratch/kept.wav" || fail "the output rendered again differs from the first"

echo "check-batch-example: the example in docs/rendering.md rendered ${#expected[@]} outputs, skipped them all when run again, and rendered the one deleted bit for bit as before"
