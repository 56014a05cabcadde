#pragma once

#include <juce_core/juce_core.h>

namespace mw::presets
{
// Writes (or with checkOnly compares) every preset file in the folder and removes (or lists) the
// .xml files no design writes; returns how many differ or were stray.
int writeBank(const juce::File& folder, bool checkOnly);

// The README section on the factory presets, from the designs' purposes.
void printReadme();
} // namespace mw::presets
