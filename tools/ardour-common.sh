# shellcheck shell=bash
# The start the Ardour checks share, sourced by tools/ardour-lv2-check.sh and
# tools/ardour-render-check.sh from the source tree's root after setting ardour_tool (the name
# their messages start with). Ardour 7's headless Lua tool runs with a home, configuration, cache
# and plug-in folders of its own under $work, so the user's Ardour settings, plug-in caches and
# the plug-in's own files stay untouched.

: "${ardour_tool:?the sourcing script names itself in ardour_tool}"
ardour_vst3_scanner=/usr/lib/ardour7/ardour-vst3-scanner

# Debian's ardour package (Ardour 7.3 on Debian 12), installed with apt, non-interactively, when
# ardour7-lua is missing.
ardour_install() {
    bash tools/install-deps.sh

    if ! command -v ardour7-lua >/dev/null; then
        echo "$ardour_tool: installing Debian's ardour package (it brings ardour7-lua)"
        SUDO=
        if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get update -q
        $SUDO apt-get install -y -q --no-install-recommends ardour </dev/null
    fi
    [ -x "$ardour_vst3_scanner" ] || { echo "$ardour_tool: $ardour_vst3_scanner is missing" >&2; exit 1; }
}

# ardour_build TARGET...: builds them in MOTTLEWISP_BUILD_DIR (default build); sets build_dir and
# artefacts.
ardour_build() {
    build_dir=${MOTTLEWISP_BUILD_DIR:-build}
    cmake --preset release -B "$build_dir" >/dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target "$@"
    artefacts="$build_dir/src/Mottlewisp_artefacts/Release"
}

# ardour_work [FOLDER]: sets work to the folder, emptied, or without one to a temporary folder
# removed when the script exits.
ardour_work() {
    if [ $# -ge 1 ]; then
        work=$(realpath -m "$1")
        rm -rf "$work"
        mkdir -p "$work"
    else
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
    fi
}

# ardour_home FORMAT...: Ardour's own home under $work with the built LV2 and/or VST3 bundle in a
# folder of its own, each the only plug-in of its format Ardour finds.
ardour_home() {
    local format bundles=()
    ardour_env=(HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache")
    mkdir -p "$work/home" "$work/config/ardour7" "$work/cache"
    for format in "$@"; do
        case "$format" in
            LV2)
                mkdir -p "$work/lv2"
                cp -r "$artefacts/LV2/Mottlewisp.lv2" "$work/lv2/"
                bundles+=("$work/lv2")
                ardour_env+=(LV2_PATH="$work/lv2")
                ;;
            VST3)
                mkdir -p "$work/vst3"
                cp -r "$artefacts/VST3/Mottlewisp.vst3" "$work/vst3/"
                bundles+=("$work/vst3")
                ;;
        esac
    done
    # Ardour takes a VST3 cache entry as stale unless the bundle is older than the entry.
    find "${bundles[@]}" -exec touch -d "@$(($(date +%s) - 120))" {} +

    # The dummy backend is hidden unless asked for; the VST3 is looked for in this folder only.
    cat >"$work/config/ardour7/config" <<EOC
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$work/vst3"/>
  </Config>
</Ardour>
EOC
}

# in_ardour_env COMMAND...: runs the command in Ardour's own home.
in_ardour_env() {
    env "${ardour_env[@]}" "$@"
}

# ardour7-lua only reads the VST3 cache; the scanner writes it.
ardour_scan_vst3() {
    in_ardour_env env LD_LIBRARY_PATH=/usr/lib/ardour7 "$ardour_vst3_scanner" -q "$work/vst3/Mottlewisp.vst3"
}
