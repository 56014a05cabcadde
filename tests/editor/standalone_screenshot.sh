#!/usr/bin/env bash
# Opens the Standalone program on a virtual display, takes a screenshot and checks that the
# editor is drawn: once on a display with OpenGL (GLX) and once on one without it, where the
# editor must fall back to drawing in software.
# Usage: standalone_screenshot.sh STANDALONE_BINARY OUTPUT_FOLDER
set -uo pipefail

binary=$1
out=$2
mkdir -p "$out"
home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT

free_display() {
    local n=90
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
    echo "$n"
}

colour_count() { # image colour
    convert "$1" -format %c histogram:info:- | awk -v c="$2" 'toupper($0) ~ c { gsub(":", "", $1); total += $1 } END { print total + 0 }'
}

check() { # name xvfb-options...
    local name=$1
    shift
    local display
    display=$(free_display)
    Xvfb ":$display" -screen 0 1280x1800x24 -nolisten tcp "$@" >"$out/xvfb-$name.log" 2>&1 &
    local xvfb=$!
    sleep 1

    HOME="$home" DISPLAY=":$display" "$binary" >"$out/standalone-$name.log" 2>&1 &
    local app=$!

    local shot="$out/standalone-$name.png" background=0
    for _ in $(seq 1 40); do
        sleep 0.5
        DISPLAY=":$display" import -window root "$shot" 2>/dev/null || continue
        background=$(colour_count "$shot" "#080808")
        [ "$background" -gt 50000 ] && break
    done
    sleep 1
    DISPLAY=":$display" import -window root "$shot"

    background=$(colour_count "$shot" "#080808")
    local header grid accent tempo spectrum
    header=$(colour_count "$shot" "#141414")
    spectrum=$(colour_count "$shot" "#050505")
    grid=$(colour_count "$shot" "#1E1E1E")
    accent=$(colour_count "$shot" "#FFD42A")
    tempo=$(colour_count "$shot" "#2AFF9B")
    echo "$name: background $background, header $header, grid and strips $grid, accent $accent, tempo $tempo, spectrum $spectrum pixels"

    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null

    local ok=0
    [ "$background" -gt 50000 ] || { echo "$name: the editor's background is missing"; ok=1; }
    [ "$spectrum" -gt 25000 ] || { echo "$name: the spectrum display is missing"; ok=1; }
    [ "$header" -gt 20000 ] || { echo "$name: the header and footer bands are missing"; ok=1; }
    [ "$grid" -gt 150000 ] || { echo "$name: the grid and the band strips are missing"; ok=1; }
    [ "$accent" -gt 15 ] || { echo "$name: the accent of the title is missing"; ok=1; }
    [ "$tempo" -gt 10 ] || { echo "$name: the tempo display is missing"; ok=1; }
    return $ok
}

status=0
check with-opengl || status=1
check without-opengl -extension GLX || status=1
exit $status
