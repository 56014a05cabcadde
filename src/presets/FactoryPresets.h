#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace mw
{
// The presets that ship with the plug-in: preset files written by the plug-in's own writer
// (resources/presets), embedded in the binary.
struct FactoryPreset
{
    juce::String name; // the file name without ".xml", as the preset box lists it
    juce::String xml;  // the file's text, byte for byte
};

// Raised whenever presets are added to the bank, so that an installed bank gains them.
inline constexpr int kFactoryBankVersion = 1;

// Every factory preset, sorted by name ignoring case.
const std::vector<FactoryPreset>& factoryPresets();

// The factory preset of that exact name, or nullptr.
const FactoryPreset* findFactoryPreset(const juce::String& name);
} // namespace mw
