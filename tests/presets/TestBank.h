#pragma once

// Factory banks of the tests' own, for the install tests and for the installer that races them
// from another process: both build exactly the same presets.
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"

#include <vector>

namespace mw::testing
{
// As many entries as the plug-in has parameters, so a preset is as large as a real one.
inline constexpr int kTestPresetEntries = 232;

// A preset as the plug-in's writer writes it, its values set by the seed.
inline FactoryPreset testPreset(const juce::String& name, int seed, int introducedIn = 1)
{
    juce::ValueTree state("Parameters");
    state.setProperty("uiLfoExpanded", seed % 2, nullptr);
    for (int i = 0; i < kTestPresetEntries; ++i)
    {
        juce::ValueTree entry("PARAM");
        entry.setProperty("id", "param" + juce::String(i), nullptr);
        entry.setProperty("value", (double) ((seed * 7919 + i * 104729) % 1000) / 8.0, nullptr);
        state.appendChild(entry, nullptr);
    }
    return {name, presetFileText(state, name), introducedIn};
}

// "<prefix> 01", "<prefix> 02", ...
inline std::vector<FactoryPreset> testBank(int count, const juce::String& prefix = "Preset",
                                           int introducedIn = 1)
{
    std::vector<FactoryPreset> bank;
    for (int i = 0; i < count; ++i)
        bank.push_back(testPreset(prefix + " " + juce::String(i + 1).paddedLeft('0', 2), i, introducedIn));
    return bank;
}

// The bank the racing installs put into the user's preset folder.
inline std::vector<FactoryPreset> raceBank()
{
    return testBank(48, "Race");
}

// The race bank as a later release has it: two presets more, brought by version 2.
inline constexpr int kLaterBankVersion = 2;
inline std::vector<FactoryPreset> laterBank()
{
    auto bank = raceBank();
    for (const auto& preset : testBank(2, "Later", kLaterBankVersion))
        bank.push_back(preset);
    return bank;
}

inline const char* nameOf(FactoryBankInstall result)
{
    switch (result)
    {
        case FactoryBankInstall::alreadyInstalled: return "alreadyInstalled";
        case FactoryBankInstall::installed: return "installed";
        case FactoryBankInstall::noFolder: return "noFolder";
        case FactoryBankInstall::notNow: return "notNow";
    }
    return "?";
}
} // namespace mw::testing
