#pragma once

#include "presets/PresetFile.h"

namespace mw::render
{
// The user's preset folder; empty without a home folder.
juce::File userPresetFolder();

struct ChosenPreset
{
    juce::String name;   // what output file names carry: the preset's name, or a file's name
    juce::String origin; // where it was found, for messages
    PresetContents contents;
};

// What a --preset value names. An existing file, or text that looks like a path (a separator or
// ".xml" at the end), is a preset file; anything else is a preset name, looked up in the user's
// folder first and then in the factory bank, as the plug-in's preset box would offer it. Fails
// with one line: the file's problem, or for an unknown name where it looked and the nearest names.
ChosenPreset choosePreset(const juce::String& text, const juce::File& userFolder);

// The --list-presets text: every preset a name can reach, user ones marked, a user preset that
// takes the place of a factory one of the same name said to do so.
juce::String presetListing(const juce::File& userFolder);
} // namespace mw::render
