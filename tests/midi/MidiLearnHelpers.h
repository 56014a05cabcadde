#pragma once

// What the MIDI learn tests share: controller messages, a block through the processor, a user
// folder without a map file.

#include "core/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mw::testing
{
inline juce::File midiMapFixtures()
{
    return juce::File(MOTTLEWISP_FIXTURES_DIR).getChildFile("midimap");
}

inline juce::MidiBuffer controller(int channel, int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(channel, number, value), 0);
    return midi;
}

// Runs one block carrying the given MIDI through the processor, as a plug-in wrapper does.
inline void processWithMidi(mw::MottlewispAudioProcessor& p, juce::MidiBuffer midi)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    p.processBlock(buffer, midi);
}

// Starts a test without a map file, whatever earlier tests in the process wrote.
inline void removeUserFiles()
{
    juce::File(mw::testing::testHome()).getChildFile("Documents").deleteRecursively();
}
} // namespace mw::testing
