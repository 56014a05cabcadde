#pragma once

#include "io/FileStamp.h"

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

// Reading a file's text: what became of it.
enum class FileText
{
    read,
    missing,    // nothing at the path (or a link to nothing)
    notAFile,   // a folder, a pipe, a device: never opened, since opening a pipe waits for a writer
    cannotOpen, // no permission, or the disk refused
    tooLarge,   // larger than the reader allows
};

// The text of a regular file of at most maxBytes; text is untouched unless it was read.
FileText readFileText(const juce::File& file, juce::int64 maxBytes, juce::String& text);

// The text of a file of at most maxBytes; false (text untouched) for a missing, unreadable or
// larger file.
bool readTextFileWithin(const juce::File& file, juce::int64 maxBytes, juce::String& text);

// An XML file of the user's (the settings file, the MIDI map) read through the checks above.
struct XmlFileRead
{
    enum class Outcome
    {
        missing,    // nothing to read: start empty
        unreadable, // there, but this process may not read it (or it is no file): leave it alone,
                    // and write nothing over it
        damaged,    // read, but too large or not XML the checks accept: move it aside
        read,
    };
    Outcome outcome = Outcome::missing;
    std::unique_ptr<juce::XmlElement> root; // the document's root when read
    juce::String problem;                   // what is wrong when damaged, in words
    FileStamp stamp;                        // the file as it was just before it was read
};
XmlFileRead readXmlFile(const juce::File& file, juce::int64 maxBytes, int maxDepth);
} // namespace mw::io
