#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading XML that comes from outside (preset files, the MIDI controller map, host state). The
// framework's parser cannot be given just any text: it recurses once per level of nesting (a
// document thousands of levels deep overflows the stack), loops forever on a processing
// instruction followed by text inside an element, and parses what a document type's entities
// expand to as elements no check of the text can see. Texts are therefore checked against the
// plain XML our own writers produce before they are parsed. (Text made from bytes must be made
// as the framework reads text files, String::createStringFromData: its UTF-8 reading steps past
// the end of a text whose last sequence is cut short.)
namespace mw::io
{
struct XmlCheck
{
    int depth = 0;        // deepest element nesting seen
    bool tooDeep = false; // nests deeper than allowed
    juce::String problem; // empty when the framework's parser may read the text
};

// Whether the framework's parser may read a text: one root element after an
// optional prolog of whitespace, processing instructions and comments; elements with quoted
// attributes, text, comments and CDATA sections; entities that are named or a Unicode scalar
// value; nesting no deeper than maxDepth. Everything after the root element is ignored, as the
// parser ignores it. Closing tags are not matched against their opening names, as the parser
// does not match them either.
XmlCheck checkXmlForParser(const juce::String& text, int maxDepth);

// The document's root element, or null when the text is not XML the checks above accept or the
// parser rejects it.
std::unique_ptr<juce::XmlElement> parseXmlWithinDepth(const juce::String& text, int maxDepth);

// The text of a file of at most maxBytes; false (text untouched) for a missing, unreadable or
// larger file.
bool readTextFileWithin(const juce::File& file, juce::int64 maxBytes, juce::String& text);
} // namespace mw::io
