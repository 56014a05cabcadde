#include "presets/PresetLibrary.h"

#include "core/ParameterText.h"
#include "core/UndoSteps.h"
#include "io/SafeFileWrite.h"

namespace mw
{
namespace
{
// The longest file name the usual file systems hold, in bytes.
constexpr int kMaxFileNameBytes = 255;

juce::File presetFile(const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile(name + ".xml");
}
} // namespace

juce::StringArray getPresetNames(const juce::File& folder)
{
    juce::StringArray names;
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return names;
    // The name is everything before the extension: a file called ".xml" has an empty one.
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.xml"))
        names.add(file.getFileName().upToLastOccurrenceOf(".", false, false));
    names.sort(true);
    return names;
}

juce::String presetNameProblem(const juce::String& name)
{
    if (name.containsAnyOf("/\\"))
        return "A preset name cannot contain / or \\.";
    if (name.startsWithChar('.'))
        return "A preset name cannot start with a dot.";
    for (auto c : name)
        if (c < 0x20 || c == 0x7F)
            return "A preset name cannot contain tabs, line breaks or other control characters.";
    if ((int) (name + ".xml").getNumBytesAsUTF8() > kMaxFileNameBytes)
        return "That name is too long for a file name. Please choose a shorter one.";
    return {};
}

juce::Result savePreset(const juce::File& folder, juce::AudioProcessorValueTreeState& parameters,
                        const juce::String& name)
{
    if (const auto problem = presetNameProblem(name); problem.isNotEmpty())
        return juce::Result::fail(problem);
    if (folder.getFullPathName().isEmpty())
        return juce::Result::fail("There is no documents folder to keep presets in.");
    if (!folder.isDirectory())
        if (const auto created = folder.createDirectory(); created.failed())
            return juce::Result::fail("The preset folder " + folder.getFullPathName() +
                                      " cannot be created: " + created.getErrorMessage());

    // copyState writes every parameter's current value into the tree first.
    const auto text = presetFileText(parameters.copyState(), name);
    const auto written = io::replaceFileContents(presetFile(folder, name), text);
    if (written.failed())
        return juce::Result::fail("It could not be written to " + folder.getFullPathName() + ": " +
                                  written.getErrorMessage() + ".");
    return juce::Result::ok();
}

bool deletePreset(const juce::File& folder, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty() || name.isEmpty())
        return false;
    return presetFile(folder, name).deleteFile();
}

std::optional<juce::NamedValueSet> loadPreset(const juce::File& folder, const juce::String& name,
                                              juce::AudioProcessorValueTreeState& parameters)
{
    if (folder.getFullPathName().isEmpty() || name.isEmpty())
        return std::nullopt;

    juce::String error;
    const auto preset = readPresetFile(presetFile(folder, name), error);
    if (!preset)
        return std::nullopt;

    // The step begins after what was pending is recorded, and its own changes are recorded at
    // once, so the undo button offers it right away.
    beginUndoStep(parameters, "Load Preset: " + name);
    applyPresetEntries(parameters, *preset);
    recordPendingChanges(parameters);

    juce::NamedValueSet sectionFlags;
    for (const char* key : kSectionFlagKeys)
        if (preset->rootProperties.contains(key))
            sectionFlags.set(key, preset->rootProperties[key]);
    return sectionFlags;
}

void resetToDefaults(juce::AudioProcessorValueTreeState& parameters)
{
    beginUndoStep(parameters, "Reset");
    for (auto* p : parameters.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p))
            setParameterValue(*parameter, parameter->convertFrom0to1(parameter->getDefaultValue()));
    recordPendingChanges(parameters);
}
} // namespace mw
