#include "midi/MidiMapFile.h"

#include "core/SafeXml.h"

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

std::optional<MidiMapEntries> parseMidiMap(const juce::String& text)
{
    auto root = parseXmlWithinDepth(text, kMaxMidiMapNesting);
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
