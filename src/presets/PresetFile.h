#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// A preset file: the parameter state tree as XML ("Parameters" root, one "PARAM" child per
// parameter with "id" and "value"), as the editor's preset library writes it.
namespace mw
{
struct PresetEntry
{
    juce::String id;
    float value; // in the parameter's own units; 0 when the entry has no "value"
};

struct PresetContents
{
    std::vector<PresetEntry> entries; // "PARAM" children, in file order
    juce::NamedValueSet rootProperties;
};

// Reads a preset file. Returns nothing, with a one-line reason, when the file is missing,
// unreadable, not XML or has another root element.
std::optional<PresetContents> readPresetFile(const juce::File& file, juce::String& error);
} // namespace mw
