#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading XML that comes from outside (preset files, the MIDI controller map, host state):
// the framework's parser recurses once per level of nesting, so a hostile document thousands
// of levels deep would overflow the stack. Documents are checked before they are parsed.
namespace mw
{
// Deepest element nesting in an XML text (comments, CDATA, declarations and quoted attribute
// values are skipped).
int xmlNestingDepth(const juce::String& text);

// The document's root element, or null when the text is not XML or nests deeper than maxDepth.
std::unique_ptr<juce::XmlElement> parseXmlWithinDepth(const juce::String& text, int maxDepth);

// The text of a file of at most maxBytes; false (text untouched) for a missing, unreadable or
// larger file.
bool readTextFileWithin(const juce::File& file, juce::int64 maxBytes, juce::String& text);
} // namespace mw
