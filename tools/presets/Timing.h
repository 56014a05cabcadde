#pragma once

#include <juce_core/juce_core.h>

namespace mw::presets
{
// Every render runs at one rate, tempo, block size and seed, so that two presets' numbers differ
// only by what the presets set.
inline constexpr double kSampleRate = 48000.0;
inline constexpr double kBpm = 120.0;
inline constexpr juce::uint32 kSeed = 1;
inline constexpr int kBlockSize = 512;
inline constexpr double kBeat = kSampleRate * 60.0 / kBpm;
} // namespace mw::presets
