#pragma once

#include <juce_core/juce_core.h>

// Where the plug-in keeps the user's files. When the documents folder cannot be determined
// these return an empty File, and callers skip loading and saving: a path built on an empty
// base would land in whatever the host's working directory happens to be.
namespace mw::io
{
juce::File userDocumentsFolder();

// "Mottlewisp/midimap.xml" in the given documents folder; empty when the folder is empty.
juce::File midiMapFileIn(const juce::File& documentsFolder);
juce::File getMidiMapFile();

// "Mottlewisp/Presets" in the given documents folder; empty when the folder is empty.
juce::File presetsFolderIn(const juce::File& documentsFolder);
} // namespace mw::io
