/*
 * Loads the per-user editor preferences from an XML properties file and copies them onto the
 * parameter state tree. The constructor takes the file's location and its save delay from the same
 * makeOptions, so both agree with the options the framework describes.
 */
#include "core/UiSettings.h"

namespace mw
{
// uiScale is read as a number and the four section flags as integers.
UiSettings::UiSettings(const juce::String& applicationName)
    : keys{{"uiScale", true},
           {"uiSpectrumExpanded", false},
           {"uiBandsExpanded", false},
           {"uiGateExpanded", false},
           {"uiLfoExpanded", false}},
      settingsFile(std::make_unique<io::SettingsFile>(settingsFileFor(applicationName),
                                                      makeOptions(applicationName).millisecondsBeforeSaving))
{
}

UiSettings::~UiSettings() = default;

juce::PropertiesFile::Options UiSettings::makeOptions(const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = "settings";
    o.folderName = "QUIVEN";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    // Key names match exactly, so "uiScale" and "uiscale" would be different entries.
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 1000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

juce::File UiSettings::settingsFileFor(const juce::String& applicationName)
{
    if (juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().isEmpty())
        return {};
    return makeOptions(applicationName).getDefaultFile();
}

void UiSettings::applyToState(juce::ValueTree& state) const
{
    if (settingsFile == nullptr)
        return;

    for (const auto& key : keys)
    {
        const auto name = key.name.toString();
        if (!settingsFile->containsKey(name))
            continue;

        // isFloat picks the reader: a double for uiScale, an int for each flag. Keys missing from
        // the file were skipped above, so the tree keeps its own values for them.
        const juce::var value = key.isFloat ? juce::var(settingsFile->getDoubleValue(name))
                                            : juce::var(settingsFile->getIntValue(name));
        state.setProperty(key.name, value, nullptr);
    }
}
} // namespace mw
