#include "presets/PresetLibrary.h"

#include "core/ParameterText.h"
#include "io/MoveAside.h"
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

// Why a preset was not loaded, in words for the user; aside is where a damaged file went.
juce::String whyNotLoaded(const juce::File& file, PresetProblem problem, const juce::String& error,
                          const juce::File& aside)
{
    // The reader's reason follows the whole path; the user knows which preset was chosen.
    const auto reason = error.fromLastOccurrenceOf(" is not a preset: ", false, false);
    switch (problem)
    {
        case PresetProblem::missing:
            return "It is no longer in the preset folder: it was deleted or renamed since the list was made.";
        case PresetProblem::cannotRead: return "Its file " + file.getFullPathName() + " cannot be read.";
        case PresetProblem::tooLarge: return "Its file is far too large to be a preset.";
        case PresetProblem::notAPreset: return "Its file is not a preset: " + reason + ".";
        case PresetProblem::damaged:
            return "Its file is damaged: " + reason + "." +
                   (aside.getFullPathName().isNotEmpty()
                        ? " It was renamed \"" + aside.getFileName() +
                              "\" in the preset folder, so that nothing is saved over it."
                        : juce::String());
        case PresetProblem::none: break;
    }
    return {};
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
                                              juce::AudioProcessorValueTreeState& parameters,
                                              UndoSteps& undoSteps, juce::String* problem)
{
    if (folder.getFullPathName().isEmpty() || name.isEmpty())
        return std::nullopt;

    juce::String error;
    PresetProblem why = PresetProblem::none;
    const auto file = presetFile(folder, name);
    const auto preset = readPresetFile(file, error, &why);
    if (!preset)
    {
        // Out of the list, so it is not chosen again, and nothing is ever saved over it.
        const auto aside = why == PresetProblem::damaged ? io::moveAside(file, "unreadable") : juce::File();
        if (problem != nullptr)
            *problem = whyNotLoaded(file, why, error, aside);
        return std::nullopt;
    }

    // The step begins after what was pending is recorded, and its own changes are recorded at
    // once, so the undo button offers it right away.
    undoSteps.beginUndoStep("Load Preset: " + name);
    applyPresetEntries(parameters, *preset);
    undoSteps.recordPendingChanges();

    juce::NamedValueSet sectionFlags;
    for (const char* key : kSectionFlagKeys)
        if (preset->rootProperties.contains(key))
            sectionFlags.set(key, preset->rootProperties[key]);
    return sectionFlags;
}

void resetToDefaults(juce::AudioProcessorValueTreeState& parameters, UndoSteps& undoSteps)
{
    undoSteps.beginUndoStep("Reset");
    for (auto* p : parameters.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p))
            setParameterValue(*parameter, parameter->convertFrom0to1(parameter->getDefaultValue()));
    undoSteps.recordPendingChanges();
}
} // namespace mw
