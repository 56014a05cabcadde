#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; with --sanitizers also clang and
# what the sanitizer and fuzzing builds need. Safe to run again: it only calls apt when something
# is missing. Run as root (or with sudo) on Debian 12.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    clang-format          # the test command checks the formatting (version 14 on Debian 12)
    juce-modules-source   # JUCE 7.0.5 with its CMake support and the VST3 SDK
    lv2-dev
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev libgl-dev libcurl4-gnutls-dev
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth            # the editor tests and screenshots run under a virtual display
    libxtst-dev           # the editor tests move the display's pointer (XTest)
    imagemagick           # takes and measures the screenshots
    parallel              # the batch over several machines the docs show is run by a test
)
if [ "${1:-}" = --sanitizers ]; then
    # The sanitizer and fuzzing builds (tools/run-sanitizers.sh): clang with its sanitizer
    # runtimes and libFuzzer, and the symbolizer that names the functions in reports, which
    # suppressions are matched against.
    packages+=(clang-22 libclang-rt-22-dev llvm-22)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        SUDO=sudo
    else
        echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
        exit 1
    fi
else
    SUDO=
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
