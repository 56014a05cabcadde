#pragma once

#include <juce_core/juce_core.h>

namespace mw::io
{
// Writes text to a temporary file beside the target and only then replaces the target, so
// that a crash, a full disk or a size limit never leaves a torn file. The temporary file is
// checked to hold every byte before it replaces anything. On failure the target is left as it
// was and the result says why, in words for the user ("No space left on device").
juce::Result replaceFileContents(const juce::File& target, const juce::String& text);
} // namespace mw::io
