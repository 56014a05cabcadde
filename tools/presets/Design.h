#pragma once

#include "Bank.h"

#include "core/PluginProcessor.h"

namespace mw::presets
{
// Applies the design's settings over the defaults, as mottlewisp-render --set does; a value the
// parameter cannot hold exactly fails, so that the table says what the file holds.
void applyDesign(MottlewispAudioProcessor& processor, const PresetDesign& design);

// The preset file the design makes, as the preset library writes it.
juce::String presetText(const PresetDesign& design);
} // namespace mw::presets
