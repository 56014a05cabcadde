#!/usr/bin/env bash
# The sanitizer and fuzzing builds, each with clang 22 in a build folder of its own:
#
#   asan   the whole test suite (CTest) under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan   the tests where threads meet, under ThreadSanitizer, the stress test for longer
#   rtsan  processBlock under RealtimeSanitizer in every setting the tests use
#   fuzz   the libFuzzer targets over their seed corpora, with both sanitizers of asan
#
# Usage: bash tools/run-sanitizers.sh [asan] [tsan] [rtsan] [fuzz] [--fuzz-seconds N]
# Without names it runs all four. --fuzz-seconds is each fuzz target's time (default 15).
# Findings of the fuzzers are left in build-fuzz/findings; the corpora they grow in
# build-fuzz/corpus (the seeds in tests/fuzz/corpus are not changed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

fuzz_seconds=15
steps=()
while [ $# -gt 0 ]; do
    case "$1" in
        asan | tsan | rtsan | fuzz) steps+=("$1") ;;
        --fuzz-seconds)
            fuzz_seconds=$2
            shift
            ;;
        *)
            echo "usage: $0 [asan] [tsan] [rtsan] [fuzz] [--fuzz-seconds N]" >&2
            exit 2
            ;;
    esac
    shift
done
[ ${#steps[@]} -gt 0 ] || steps=(asan tsan rtsan fuzz)

bash tools/install-deps.sh --sanitizers

jobs=$(nproc)
supp="$root/tools/sanitizers"
symbolizer=/usr/lib/llvm-22/bin/llvm-symbolizer
common="external_symbolizer_path=$symbolizer"
export ASAN_OPTIONS="$common:detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="$common:suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="$common:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="$common:suppressions=$supp/tsan.supp:halt_on_error=0:second_deadlock_stack=1"
export RTSAN_OPTIONS="$common"

# The editor needs a display; without one, a virtual X server.
with_display() {
    if [ -z "${DISPLAY:-}" ]; then
        xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    else
        "$@"
    fi
}

configure() { # preset (CMakePresets.json), building into the folder it names
    cmake --preset "$1" >/dev/null
}

elapsed() { echo "$(($(date +%s) - $1)) s"; }

run_asan() {
    local start
    start=$(date +%s)
    configure asan
    # The framework's helpers run while building (they describe the modules) and leak at exit.
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" cmake --build build-asan -j"$jobs"
    with_display ctest --test-dir build-asan --output-on-failure -j"$jobs"
    echo "sanitizers: asan (the whole suite) passed in $(elapsed "$start")"
}

run_tsan() {
    local start
    start=$(date +%s)
    configure tsan
    cmake --build build-tsan -j"$jobs" --target core_tests midi_tests editor_tests engine_tests
    # ThreadSanitizer reports every race it sees and the run fails at the end if it saw one.
    MOTTLEWISP_STRESS_SECONDS=${MOTTLEWISP_STRESS_SECONDS:-20} TSAN_OPTIONS="$TSAN_OPTIONS:exitcode=66" \
        with_display ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
        -R '^(StateAcrossThreads|ThreadStress|MidiLearn[A-Za-z]*|MidiMapFile|MidiMapSharing|EditorThreads|HostState|Processor|SharedWorkingMemory)\.'
    echo "sanitizers: tsan passed in $(elapsed "$start")"
}

run_rtsan() {
    local start
    start=$(date +%s)
    configure rtsan
    cmake --build build-rtsan -j"$jobs" --target mottlewisp_rtsan_harness
    with_display build-rtsan/tests/rtsan/mottlewisp_rtsan_harness
    echo "sanitizers: rtsan passed in $(elapsed "$start")"
}

run_fuzz() {
    local start
    start=$(date +%s)
    configure fuzz
    cmake --build build-fuzz -j"$jobs" --target fuzz_state fuzz_preset fuzz_midimap fuzz_mult
    local target name dict corpus findings log executions failed=0
    for target in state preset midimap mult; do
        dict="$root/tests/fuzz/xml.dict"
        [ "$target" = mult ] && dict="$root/tests/fuzz/mult.dict"
        corpus="build-fuzz/corpus/$target"
        findings="build-fuzz/findings/$target"
        log="build-fuzz/fuzz-$target.log"
        mkdir -p "$corpus" "$findings"
        # One process per target, fed its seeds and what earlier runs found interesting; an
        # input that takes longer than 10 s counts as a hang, more than 2 GB as a leak.
        if ! build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
            -dict="$dict" -print_final_stats=1 -artifact_prefix="$findings/" \
            "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
            failed=1
            tail -n 60 "$log"
            echo "sanitizers: fuzz_$target found a problem; the input is in $findings" >&2
        fi
        executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "sanitizers: fuzz_$target ran ${executions:-?} inputs in ${fuzz_seconds} s"
    done
    [ "$failed" -eq 0 ]
    echo "sanitizers: fuzz passed in $(elapsed "$start")"
}

for step in "${steps[@]}"; do
    "run_$step"
done
