#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mw::presets
{
// One factory preset as designed: its name (the file name), a line on what it is for (the
// README's table) and its settings over the defaults, as "ID=VALUE" in the plug-in's own units,
// exactly as mottlewisp-render --set reads them. A "#" in an ID stands for each of the four
// bands in turn ("grainMix#=0.5" sets grainMix0 to grainMix3).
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
