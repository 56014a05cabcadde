#!/usr/bin/env bash
# Regenerates resources/Jost-500-Medium.ttf (and resources/Jost-OFL.txt) from
# the @fontsource/jost npm package. Run by hand once when the embedded UI
# typeface needs refreshing; it is not part of the build or of CI.
#
# Needs: npm, woff2_decompress (Debian package "woff2") and fontTools
# (Debian package "python3-fonttools").
#
# Fontsource ships the font split into unicode-range subsets as WOFF2. We
# decompress the Latin and Latin Extended subsets of weight 500 (Medium) to
# TrueType and merge them into one TTF; if the merge fails, the Latin subset
# is used on its own.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out_ttf="$repo_root/resources/Jost-500-Medium.ttf"
out_licence="$repo_root/resources/Jost-OFL.txt"
package="${JOST_PACKAGE:-@fontsource/jost}"

# Debian's fontTools lives in the system interpreter; a pyenv/venv python3
# on PATH may not have it.
python=/usr/bin/python3
[[ -x "$python" ]] || python="$(command -v python3)"

for tool in npm woff2_decompress; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
"$python" -c 'import fontTools' 2>/dev/null \
    || { echo "fontTools not importable by $python (apt-get install python3-fonttools)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cd "$work"
tarball="$(npm pack --silent "$package" | tail -n 1)"
tar -xzf "$tarball"
files="$work/package/files"

cp "$files/jost-latin-500-normal.woff2" "$work/latin.woff2"
woff2_decompress "$work/latin.woff2"

if [[ -f "$files/jost-latin-ext-500-normal.woff2" ]]; then
    cp "$files/jost-latin-ext-500-normal.woff2" "$work/latin-ext.woff2"
    woff2_decompress "$work/latin-ext.woff2"
    if ! "$python" -m fontTools.merge --output-file="$work/merged.ttf" \
            "$work/latin.ttf" "$work/latin-ext.ttf"; then
        echo "merge failed, using the Latin subset alone" >&2
        cp "$work/latin.ttf" "$work/merged.ttf"
    fi
else
    cp "$work/latin.ttf" "$work/merged.ttf"
fi

# Sanity check: TrueType outlines, weight 500, printable ASCII present.
"$python" - "$work/merged.ttf" <<'EOF'
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
assert "glyf" in f, "not a TrueType-outline font"
assert f["OS/2"].usWeightClass == 500, f["OS/2"].usWeightClass
cmap = f.getBestCmap()
missing = [chr(c) for c in range(0x20, 0x7F) if c not in cmap]
assert not missing, "missing glyphs: %r" % missing
print("%s / %s, weight %d, %d glyphs" % (f["name"].getDebugName(1),
      f["name"].getDebugName(2), f["OS/2"].usWeightClass, len(f.getGlyphOrder())))
EOF

cp "$work/merged.ttf" "$out_ttf"
cp "$work/package/LICENSE" "$out_licence"
echo "wrote $out_ttf and $out_licence"
