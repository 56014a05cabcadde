#include "presets/PresetFile.h"

#include "core/ParameterText.h"
#include "io/SafeXml.h"

#include <cmath>
#include <limits>

namespace mw
{
std::optional<PresetContents> parsePreset(const juce::String& text, juce::String& error)
{
    const auto check = io::checkXmlForParser(text, kMaxPresetNesting);
    if (check.tooDeep)
    {
        error = "it nests deeper than a preset ever does";
        return std::nullopt;
    }
    if (check.problem.isNotEmpty())
    {
        error = "it is not a readable XML file (" + check.problem + ")";
        return std::nullopt;
    }
    juce::XmlDocument document(text);
    auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        error = "it is not a readable XML file (" +
                (document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                           : juce::String("empty")) +
                ")";
        return std::nullopt;
    }
    if (!root->getTagName().equalsIgnoreCase("Parameters"))
    {
        error = "it has a <" + root->getTagName() + "> root, not <Parameters>";
        return std::nullopt;
    }

    PresetContents contents;
    for (int i = 0; i < root->getNumAttributes(); ++i)
        contents.rootProperties.set(root->getAttributeName(i), root->getAttributeValue(i));
    for (auto* child : root->getChildWithTagNameIterator("PARAM"))
    {
        // "nan" and "inf" read as numbers; a parameter must never be set to one. A number beyond
        // float's range ("1e39") is out of range like any other and ends at the range's end, not
        // at infinity.
        const auto value = child->getDoubleAttribute("value", 0.0);
        if (std::isfinite(value))
        {
            constexpr double largest = std::numeric_limits<float>::max();
            contents.entries.push_back(
                {child->getStringAttribute("id"), (float) juce::jlimit(-largest, largest, value)});
        }
    }
    return contents;
}

std::optional<PresetContents> readPresetFile(const juce::File& file, juce::String& error)
{
    const auto describe = [&](const juce::String& why) {
        error = "preset " + file.getFullPathName() + " " + why;
        return std::nullopt;
    };
    if (!file.existsAsFile())
        return describe("does not exist");
    if (file.getSize() > kMaxPresetFileBytes)
        return describe("is far too large to be a preset");
    juce::String text;
    if (!io::readTextFileWithin(file, kMaxPresetFileBytes, text))
        return describe("cannot be read");

    juce::String why;
    auto contents = parsePreset(text, why);
    if (!contents)
        return describe("is not a preset: " + why);
    return contents;
}

juce::String presetFileText(const juce::ValueTree& state, const juce::String& name)
{
    auto xml = state.createXml();
    if (xml == nullptr)
        return {};
    xml->setAttribute("presetName", name);
    return xml->toString(); // the framework's default file format
}

void applyPresetEntries(juce::AudioProcessorValueTreeState& parameters, const PresetContents& preset)
{
    for (const auto& entry : preset.entries)
        if (auto* parameter = parameters.getParameter(entry.id))
            setParameterValue(*parameter, entry.value);
}
} // namespace mw
