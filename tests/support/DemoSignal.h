#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace mw::testing
{
// A few seconds of drums and tones generated in code, so the renderer has something to play
// with nothing but the build: kick, snare and hats at 120 BPM under a slowly moving chord and a
// plucked line.
juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds);
} // namespace mw::testing
