#pragma once

#include "io/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace mw
{
// Editor settings shared by every instance of the plug-in for one user: the last scale and
// which sections were collapsed, so that a new instance opens the way the last one was left.
class UiSettings
{
public:
    struct Key
    {
        juce::Identifier name;
        bool isFloat; // "uiScale" is a number; the section flags are integers
    };

    explicit UiSettings(const juce::String& applicationName = "Mottlewisp");
    ~UiSettings();

    // Where the file lives and how it is kept, as the framework's properties files describe it.
    static juce::PropertiesFile::Options makeOptions(const juce::String& applicationName);
    // The file those options name; empty without a home folder, where the framework would
    // name a folder at the root of the file system.
    static juce::File settingsFileFor(const juce::String& applicationName);

    // Copies the remembered properties onto the root of the parameter state tree, without
    // undo. Keys the settings file does not hold are left alone.
    void applyToState(juce::ValueTree& state) const;

    const std::vector<Key> keys;
    // Read through the guarded XML reading: the framework's own properties file parses whatever
    // it finds, which a damaged or hostile file turns into a hang or a crash of the host.
    std::unique_ptr<io::SettingsFile> settingsFile;

    JUCE_DECLARE_NON_COPYABLE(UiSettings)
};
} // namespace mw
