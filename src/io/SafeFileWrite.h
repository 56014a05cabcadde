#pragma once

#include <juce_core/juce_core.h>

namespace mw::io
{
// Writes text to a temporary file beside the target and only then replaces the target, so
// that a crash, a full disk or a size limit never leaves a torn file. The temporary file is
// checked to hold every byte before it replaces anything. On failure the target is left as it
// was and the result says why, in words for the user ("No space left on device").
// A target that is a symbolic link is written where the link leads (its final target, through
// any chain of links), so that the link stays a link and what it points to gets the text.
juce::Result replaceFileContents(const juce::File& target, const juce::String& text);

// Where a path leads once every symbolic link on the way to its last part is followed (the
// folders above are left as they are): the path itself when it is no link. A link may lead to a
// file that does not exist yet. Empty when the links go round in a circle or nest too deeply.
juce::File followLinks(const juce::File& file);
} // namespace mw::io
