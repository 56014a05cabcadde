#!/usr/bin/env bash
# Drives the Standalone program with the display's own pointer (xdotool) on a virtual display
# and checks what the undo button takes back, the way a user meets it:
#
#   A  after a rest, FRZ of the Low band and right after it FRZ of the LowMid band, then undo
#      once: only the LowMid band's FRZ is taken back (then undo again: both are off)
#   B  after a rest, LIMIT, 5 s later FRZ of the HiMid band and within 100 ms undo: FRZ is
#      taken back, LIMIT stays as clicked, and redo brings FRZ back
#
# Each try starts after REST seconds without changes (the parameter tree's own timer has slowed
# to half a second by then). The button states are read from screenshots.
#
# Usage: tools/standalone-undo-check.sh [TRIES] [REST]   (default 10 tries of each, 7 s rest)
# Not part of the tests or CI. Installs xdotool with apt when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

tries=${1:-10}
rest=${2:-7}

if ! command -v xdotool >/dev/null; then
    SUDO=
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends xdotool </dev/null
fi

build_dir=${MOTTLEWISP_BUILD_DIR:-build}
cmake --build "$build_dir" --target Mottlewisp_Standalone >/dev/null
binary="$build_dir/src/Mottlewisp_artefacts/Release/Standalone/Mottlewisp"

run() {
    local home shots app win geometry wx wy ww wh ox oy
    home=$(mktemp -d)
    shots=$(mktemp -d)
    trap 'kill "${app:-}" 2>/dev/null; rm -rf "$home" "$shots"' RETURN

    HOME="$home" MOTTLEWISP_SOFTWARE_RENDERING=1 "$binary" >/dev/null 2>&1 &
    app=$!
    win=$(xdotool search --sync --name '^Mottlewisp$' | head -n 1)
    sleep 2
    geometry=$(xwininfo -id "$win")
    wx=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$geometry")
    wy=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$geometry")
    ww=$(awk '/Width:/ { print $NF }' <<<"$geometry")
    wh=$(awk '/Height:/ { print $NF }' <<<"$geometry")
    # The editor (900 x 1610 at scale 1) sits at the bottom of the window, centred, inside its
    # border; above it are the window's title and the program's notice bar.
    ox=$((wx + (ww - 900) / 2))
    oy=$((wy + wh - 1610 - (ww - 900) / 2))

    # Points of the editor's content: inside a button, clear of its text.
    local -A at=(
        [frz0]="$((ox + 11 + 13)) $((oy + 202 + 385))"
        [frz1]="$((ox + 232 + 13)) $((oy + 202 + 385))"
        [frz2]="$((ox + 453 + 13)) $((oy + 202 + 385))"
        [limit]="$((ox + 545)) $((oy + 1588))"
        [undo]="$((ox + 758)) $((oy + 22))"
        [redo]="$((ox + 788)) $((oy + 22))"
    )
    local -A initial=()
    pixel() { # shot name
        local xy=(${at[$2]})
        convert "$1" -format "%[fx:int(255*p{${xy[0]},${xy[1]}}.r)] %[fx:int(255*p{${xy[0]},${xy[1]}}.g)] %[fx:int(255*p{${xy[0]},${xy[1]}}.b)]" info:
    }
    shot() {
        sleep 0.4
        import -window root "$shots/now.png"
    }
    # Whether a button looks as it did at the start.
    as_initial() { # name
        local now=($(pixel "$shots/now.png" "$1")) then=(${initial[$1]})
        local d=0 i
        for i in 0 1 2; do
            local diff=$((now[i] - then[i]))
            [ "${diff#-}" -gt "$d" ] && d=${diff#-}
        done
        [ "$d" -le 24 ]
    }
    click() { xdotool mousemove ${at[$1]} click 1; }

    shot
    for name in frz0 frz1 frz2 limit; do initial[$name]=$(pixel "$shots/now.png" "$name"); done

    local passA=0 passB=0 t
    for ((t = 1; t <= tries; ++t)); do
        sleep "$rest"
        # A: two clicks at once, one undo.
        xdotool mousemove ${at[frz0]} click 1 mousemove ${at[frz1]} click 1
        sleep 0.3
        click undo
        shot
        local ok=1
        as_initial frz0 && ok=0    # still frozen
        as_initial frz1 || ok=0    # taken back
        click undo
        shot
        as_initial frz0 || ok=0
        [ "$ok" -eq 1 ] && passA=$((passA + 1))
        echo "A try $t: $([ "$ok" -eq 1 ] && echo right || echo WRONG)"

        sleep "$rest"
        # B: LIMIT, a moment later FRZ and at once undo.
        click limit
        sleep 5
        xdotool mousemove ${at[frz2]} click 1 sleep 0.1 mousemove ${at[undo]} click 1
        shot
        ok=1
        as_initial frz2 || ok=0    # FRZ taken back
        as_initial limit && ok=0   # LIMIT stays as clicked
        click redo
        shot
        as_initial frz2 && ok=0    # redo brings FRZ back
        as_initial limit && ok=0
        # Back to the start for the next try.
        click undo
        sleep 0.3
        click undo
        shot
        as_initial frz2 || ok=0
        as_initial limit || ok=0
        [ "$ok" -eq 1 ] && passB=$((passB + 1))
        echo "B try $t: $([ "$ok" -eq 1 ] && echo right || echo WRONG)"
    done
    echo "standalone-undo-check: sequence A right in $passA of $tries, sequence B right in $passB of $tries"
    [ "$passA" -eq "$tries" ] && [ "$passB" -eq "$tries" ]
}

export -f run
export binary tries rest
OWN_DISPLAY_SCREEN=1280x1800x24 bash tests/support/own-display.sh bash -c run
