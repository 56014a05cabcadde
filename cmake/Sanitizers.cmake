# Sanitizer and fuzzing builds (clang-22; tools/run-sanitizers.sh drives them). Every target
# of such a build, JUCE's modules included, is instrumented: ThreadSanitizer and libFuzzer's
# coverage only see what was compiled with them, and AddressSanitizer's container checks need
# both sides of a JUCE call to agree.
set(MOTTLEWISP_SANITIZERS "" CACHE STRING
    "Sanitizers for every target: empty, or a comma-separated list such as address,undefined; thread; realtime")
option(MOTTLEWISP_BUILD_FUZZERS "Build the libFuzzer targets (clang; instruments every target for coverage)" OFF)

set(MOTTLEWISP_SANITIZER_DIR "${CMAKE_CURRENT_LIST_DIR}/../tools/sanitizers")
cmake_path(NORMAL_PATH MOTTLEWISP_SANITIZER_DIR)

if(MOTTLEWISP_SANITIZERS OR MOTTLEWISP_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "Sanitizer and fuzzing builds need clang (configure with CMAKE_CXX_COMPILER=clang++-22)")
    endif()
    # Line numbers in reports, frames that can be walked cheaply, and no caller's frame lost
    # to a tail call (the real-time harness tells the locks it allows by their caller).
    add_compile_options(-g -fno-omit-frame-pointer -fno-optimize-sibling-calls)
endif()

if(MOTTLEWISP_SANITIZERS)
    string(REPLACE "," ";" _mw_sanitizer_list "${MOTTLEWISP_SANITIZERS}")
    add_compile_options(-fsanitize=${MOTTLEWISP_SANITIZERS})
    add_link_options(-fsanitize=${MOTTLEWISP_SANITIZERS})
    if("undefined" IN_LIST _mw_sanitizer_list)
        # Undefined behaviour ends the process, so a test that meets it fails. JUCE's own
        # sources are left out (the list's comment says why); ours are all checked.
        add_compile_options(-fno-sanitize-recover=undefined
                            -fsanitize-ignorelist=${MOTTLEWISP_SANITIZER_DIR}/ubsan-ignore.txt)
    endif()
endif()

if(MOTTLEWISP_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
