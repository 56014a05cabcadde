#include "presets/PresetFile.h"

namespace mw
{
std::optional<PresetContents> readPresetFile(const juce::File& file, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "preset " + file.getFullPathName() + " does not exist";
        return std::nullopt;
    }

    juce::XmlDocument document(file);
    auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        error = "preset " + file.getFullPathName() + " is not a readable XML file (" +
                (document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String("empty")) + ")";
        return std::nullopt;
    }
    if (!root->getTagName().equalsIgnoreCase("Parameters"))
    {
        error = "preset " + file.getFullPathName() + " has a <" + root->getTagName() + "> root, not <Parameters>";
        return std::nullopt;
    }

    PresetContents contents;
    for (int i = 0; i < root->getNumAttributes(); ++i)
        contents.rootProperties.set(root->getAttributeName(i), root->getAttributeValue(i));
    for (auto* child : root->getChildWithTagNameIterator("PARAM"))
        contents.entries.push_back({child->getStringAttribute("id"), (float) child->getDoubleAttribute("value", 0.0)});
    return contents;
}
} // namespace mw
