#pragma once

#include "io/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace mw
{
// The presets that ship with the plug-in: preset files written by the plug-in's own writer
// (resources/presets), embedded in the binary.
struct FactoryPreset
{
    juce::String name;    // the file name without ".xml", as the preset box lists it
    juce::String xml;     // the file's text, byte for byte
    int introducedIn = 1; // the bank version that first brought it (FactoryPresets.cpp lists the later ones)
};

// Raised whenever presets are added to the bank, so that an installed bank gains them.
inline constexpr int kFactoryBankVersion = 1;

// Every factory preset, sorted by name ignoring case.
const std::vector<FactoryPreset>& factoryPresets();

// The factory preset of that exact name, or nullptr.
const FactoryPreset* findFactoryPreset(const juce::String& name);

// The per-user settings file (UiSettings) remembers under this key which bank version was put
// into the preset folder, so that a factory preset the user deleted stays deleted.
inline constexpr const char* kFactoryBankVersionKey = "factoryBankVersion";

enum class FactoryBankInstall
{
    alreadyInstalled, // the settings file holds this version or a later one: nothing was looked at
    installed,        // the presets newer than the recorded version are in the folder, and recorded
    noFolder,         // no documents folder: nothing written, nothing recorded
    notNow,           // a folder or file could not be written, or another instance kept the lock for
                      // too long: nothing recorded, so the next start tries again
};

// Puts into the preset folder every preset of the bank introduced after the version the settings
// file records, except where a file of the same name already is (it keeps its content), then
// records bankVersion. Instances in this and other processes doing the same at the same time
// install once: the check, the writing and the recording happen under the settings file's lock,
// with the settings file read again first. Each preset is written whole or not at all.
// Throws nothing and reports nothing to the user.
FactoryBankInstall installFactoryBank(const std::vector<FactoryPreset>& bank, int bankVersion,
                                      const juce::File& presetsFolder, io::SettingsFile& settings);

// The plug-in's own bank into the user's preset folder. When the bank is already recorded this is
// one settings lookup: cheap enough for every instance's construction.
FactoryBankInstall installFactoryBank(io::SettingsFile& settings);
} // namespace mw
