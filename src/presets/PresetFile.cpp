/*
 * Reads preset text into parameter id/value pairs plus root attributes, and writes a state tree
 * back as preset text. readPresetFile reads the file under a size cap and hands the text to the
 * shared parse step. That step runs the nesting and well-formedness check before building a JUCE
 * XML tree, so text that fails the check never reaches the framework's parser. applyPresetEntries
 * then sets the parsed values on the parameters.
 */
#include "presets/PresetFile.h"

#include "core/ParameterText.h"
#include "io/SafeXml.h"

#include <cmath>
#include <limits>

namespace mw
{
namespace
{
std::optional<PresetContents> parse(const juce::String& text, juce::String& error, PresetProblem& problem)
{
    // Damaged covers every early return up to the root check; only a document with the right root
    // reaches none.
    problem = PresetProblem::damaged;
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
        // When the parser gives no reason, "empty" is reported instead, so the message never ends
        // in empty brackets.
        error = "it is not a readable XML file (" +
                (document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                           : juce::String("empty")) +
                ")";
        return std::nullopt;
    }
    if (!root->getTagName().equalsIgnoreCase("Parameters"))
    {
        problem = PresetProblem::notAPreset;
        error = "it has a <" + root->getTagName() + "> root, not <Parameters>";
        return std::nullopt;
    }
    problem = PresetProblem::none;

    PresetContents contents;
    // Every root attribute is kept, whatever its name; loadPreset picks the section flags out of
    // these.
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
} // namespace

std::optional<PresetContents> parsePreset(const juce::String& text, juce::String& error)
{
    // The problem code only matters to readPresetFile and is dropped here.
    PresetProblem problem;
    return parse(text, error, problem);
}

std::optional<PresetContents> readPresetFile(const juce::File& file, juce::String& error,
                                             PresetProblem* problem)
{
    PresetProblem found = PresetProblem::none;
    const auto describe = [&](PresetProblem what, const juce::String& why) {
        found = what;
        error = "preset " + file.getFullPathName() + " " + why;
    };
    std::optional<PresetContents> contents;
    juce::String text;
    switch (io::readFileText(file, kMaxPresetFileBytes, text))
    {
        case io::FileText::missing: describe(PresetProblem::missing, "does not exist"); break;
        case io::FileText::notAFile: describe(PresetProblem::cannotRead, "is not a file"); break;
        case io::FileText::cannotOpen: describe(PresetProblem::cannotRead, "cannot be read"); break;
        case io::FileText::tooLarge:
            describe(PresetProblem::tooLarge, "is far too large to be a preset");
            break;
        case io::FileText::read:
        {
            juce::String why;
            // parse writes its problem straight into found, so damaged and notAPreset reach the
            // caller as parse decided them; describe only adds the path to the reason.
            contents = parse(text, why, found);
            if (!contents)
                describe(found, "is not a preset: " + why);
            break;
        }
    }
    if (problem != nullptr)
        *problem = found;
    return contents;
}

juce::String presetFileText(const juce::ValueTree& state, const juce::String& name)
{
    auto xml = state.createXml();
    if (xml == nullptr)
        return {};
    // Set on the XML made from the tree, so the state passed in gains no presetName.
    xml->setAttribute("presetName", name);
    return xml->toString(); // the framework's default file format
}

void applyPresetEntries(juce::AudioProcessorValueTreeState& parameters, const PresetContents& preset)
{
    // Applied in file order, so for an id listed twice the later value is the one left.
    for (const auto& entry : preset.entries)
        if (auto* parameter = parameters.getParameter(entry.id))
            setParameterValue(*parameter, entry.value);
}
} // namespace mw
