#pragma once

#include <juce_core/juce_core.h>

namespace mw
{
// Writes text to a temporary file beside the target and only then replaces the target, so
// that a crash, a full disk or a size limit never leaves a torn file. The temporary file is
// checked to hold every byte before it replaces anything. Returns false when the target was
// left as it was.
bool replaceFileContents(const juce::File& target, const juce::String& text);
} // namespace mw
