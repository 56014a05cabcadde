# Every JUCE compile switch the project uses, in one place. Targets that compile
# JUCE modules link this INTERFACE target so they all agree on the module configuration.
add_library(mottlewisp_juce_settings INTERFACE)

target_compile_definitions(mottlewisp_juce_settings INTERFACE
    # No embedded browser and no network stack: the plug-in never goes online.
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    # Debian strips the bundled FLAC and Ogg Vorbis sources from JUCE.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    # A VST3-only product: hosts must not treat it as the replacement of a VST2 plug-in.
    JUCE_VST3_CAN_REPLACE_VST2=0
    # MIDI controllers reach parameters only through our own MIDI learn. Without this the
    # wrapper would expose thousands of hidden per-controller parameters to the host.
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Hardware MIDI on Linux goes through ALSA; JACK is not required.
    JUCE_ALSA=1
    JUCE_JACK=0)

# JUCE 7.0.5 declares a constructor template in juce_AudioPluginInstance.h whose body calls no
# constructor that exists; GCC never looks at it, clang 22 rejects it at definition. Parsing
# templates when they are instantiated lets every source that includes the header compile.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,Clang>:-fdelayed-template-parsing>)
