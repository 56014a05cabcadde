/*
 * Measures how deeply an XML text nests with one forward scan over its bytes, without building a
 * tree, so parseXmlWithinDepth can refuse a text before the framework's recursive parser sees it.
 * readTextFileWithin bounds the bytes read by checking the file's size first.
 */
#include "core/SafeXml.h"

#include <cstring>

namespace mw
{
int xmlNestingDepth(const juce::String& text)
{
    const auto* s = text.toRawUTF8();
    const size_t n = std::strlen(s);
    int depth = 0, deepest = 0;

    // Returns the index just past the first terminator at or after from, or n when there is none,
    // so an unclosed comment or CDATA section ends the scan. For "<!--a-->" from 4 it finds "-->"
    // at 5 and returns 8.
    auto skipPast = [&](size_t from, const char* terminator)
    {
        const char* found = std::strstr(s + from, terminator);
        return found == nullptr ? n : (size_t)(found - s) + std::strlen(terminator);
    };

    size_t i = 0;
    while (i < n)
    {
        if (s[i] != '<')
        {
            ++i;
            continue;
        }
        if (std::strncmp(s + i, "<!--", 4) == 0)
        {
            i = skipPast(i + 4, "-->");
            continue;
        }
        if (std::strncmp(s + i, "<![CDATA[", 9) == 0)
        {
            i = skipPast(i + 9, "]]>");
            continue;
        }

        // When '<' is the last character, s[i + 1] is the terminating NUL, so neither flag is set.
        const bool closing = s[i + 1] == '/';
        const bool declaration = s[i + 1] == '?' || s[i + 1] == '!';
        // Find the end of the tag, stepping over quoted attribute values.
        size_t j = i + 1;
        char quote = 0;
        for (; j < n; ++j)
        {
            if (quote != 0)
            {
                if (s[j] == quote)
                    quote = 0;
            }
            else if (s[j] == '"' || s[j] == '\'')
                quote = s[j];
            else if (s[j] == '>')
                break;
        }
        // For "<a/>", j is 3 and s[2] is '/'. The j > i + 1 test keeps "<>" from counting as
        // self-closing.
        const bool selfClosing = j < n && j > i + 1 && s[j - 1] == '/';

        // A stray closing tag cannot push depth below zero. A self-closing tag counts one level
        // deeper but does not stay open. For "<a><b/></a>" the result is 2.
        if (closing)
            depth = std::max(0, depth - 1);
        else if (!declaration && !selfClosing)
            deepest = std::max(deepest, ++depth);
        else if (!declaration)
            deepest = std::max(deepest, depth + 1);

        // Past the '>', or past n for an unclosed tag, which ends the loop.
        i = j + 1;
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> parseXmlWithinDepth(const juce::String& text, int maxDepth)
{
    if (xmlNestingDepth(text) > maxDepth)
        return nullptr;
    return juce::parseXML(text);
}

bool readTextFileWithin(const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    if (!file.existsAsFile() || file.getSize() > maxBytes)
        return false;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    text = in.readEntireStreamAsString();
    return true;
}
} // namespace mw
