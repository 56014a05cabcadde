#pragma once

#include <juce_core/juce_core.h>

namespace mw::io
{
// Moves a file of the user's that cannot be used out of the way, beside itself, under a name
// that says what happened and when: "midimap.xml" becomes "midimap.xml.unreadable-2026-12-14-0107"
// (local time), with "-2", "-3", ... added when that name is taken. Nothing is ever overwritten:
// an earlier moved-aside file keeps its name and its bytes. A link is left in place and the file
// it leads to is moved, so that the next write through the link makes a new file there.
// Returns the file's new place; empty when it could not be moved (it is then where it was).
juce::File moveAside(const juce::File& file, const juce::String& what);
} // namespace mw::io
