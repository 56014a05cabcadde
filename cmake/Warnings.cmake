# Warnings for the project's own sources only; JUCE's module sources are compiled in the
# same targets but are not ours to keep warning-free.
set(MOTTLEWISP_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wno-unknown-pragmas)

# JUCE's headers are included as system headers from our sources, so that their warnings
# do not drown ours.
list(APPEND MOTTLEWISP_WARNING_FLAGS -isystem "${JUCE_MODULES_DIR}")

function(mottlewisp_enable_warnings)
    foreach(src IN LISTS ARGN)
        set_property(SOURCE "${src}" APPEND PROPERTY COMPILE_OPTIONS ${MOTTLEWISP_WARNING_FLAGS})
    endforeach()
endfunction()
