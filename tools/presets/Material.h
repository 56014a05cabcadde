#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace mw::presets
{
// The steady sines: a low one for the harmonics that drive adds, one at the LowMid band's centre
// for how far grains move it from its pitch.
inline constexpr double kBassHz = 80.0, kToneHz = 1000.0;

// What every preset is rendered over, made in code at kSampleRate. The demo, the pad and the drums
// end in silence, from the sample their End names, to hear what a preset leaves ringing.
struct Material
{
    juce::AudioBuffer<float> demo, pad, drums, noise, bass, tone;
    int demoEnd, padEnd, drumsEnd;
};

Material makeMaterial();
} // namespace mw::presets
