#include "midi/MidiMapFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace mw
{
int leadingInteger(const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    errno = 0;
    const long long value = std::strtoll(utf8, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int) value;
}

int xmlNestingDepth(const juce::String& text)
{
    const auto* s = text.toRawUTF8();
    const size_t n = std::strlen(s);
    int depth = 0, deepest = 0;

    auto skipPast = [&](size_t from, const char* terminator) {
        const char* found = std::strstr(s + from, terminator);
        return found == nullptr ? n : (size_t) (found - s) + std::strlen(terminator);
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
        const bool selfClosing = j < n && j > i + 1 && s[j - 1] == '/';

        if (closing)
            depth = std::max(0, depth - 1);
        else if (!declaration && !selfClosing)
            deepest = std::max(deepest, ++depth);
        else if (!declaration)
            deepest = std::max(deepest, depth + 1);

        i = j + 1;
    }
    return deepest;
}

std::optional<MidiMapEntries> parseMidiMap(const juce::String& text)
{
    if (xmlNestingDepth(text) > kMaxMidiMapNesting)
        return std::nullopt;

    auto root = juce::parseXML(text);
    if (root == nullptr)
        return std::nullopt;

    MidiMapEntries entries;
    for (auto* child : root->getChildIterator())
    {
        const int controller = child->hasAttribute("cc") ? leadingInteger(child->getStringAttribute("cc")) : -1;
        const auto parameterId = child->getStringAttribute("param");
        if (controller < 0 || parameterId.isEmpty())
            continue;
        entries.controllerToParameter[controller] = parameterId;
        entries.parameterToController[parameterId] = controller;
    }
    return entries;
}

std::unique_ptr<juce::XmlElement> midiMapToXml(const std::map<int, juce::String>& controllerToParameter)
{
    auto root = std::make_unique<juce::XmlElement>("MidiMap");
    for (const auto& [controller, parameterId] : controllerToParameter)
    {
        auto* entry = root->createNewChildElement("Entry");
        entry->setAttribute("cc", controller);
        entry->setAttribute("param", parameterId);
    }
    return root;
}
} // namespace mw
