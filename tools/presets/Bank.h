#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mw::presets
{
// One factory preset as designed: its name (the file name), a line on what it is for (the
// README's table) and its settings over the defaults, as "ID=VALUE" in the plug-in's own units,
// exactly as mottlewisp-render --set reads them. An ID may end in "#" and band digits, for the
// same value on those bands ("grainMix#12=0.5" sets grainMix1 and grainMix2), or in "#" alone for
// all four. A later setting replaces an earlier one.
struct PresetDesign
{
    const char* name;
    const char* purpose;
    std::vector<const char*> settings;
};

const std::vector<PresetDesign>& presetDesigns();

// The settings of a design with every "#" spelled out, in table order.
juce::StringArray expandSettings(const PresetDesign& design);
} // namespace mw::presets
