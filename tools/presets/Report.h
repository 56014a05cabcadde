#pragma once

#include <juce_core/juce_core.h>

namespace mw::presets
{
// Renders the material through each preset (or only those named) and prints what it does, next
// to the dry input and the defaults, then how far the presets are from the defaults and from each
// other.
void report(const juce::StringArray& only);
} // namespace mw::presets
