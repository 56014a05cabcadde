#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace mw
{
// A preset file: the parameter state tree as XML ("Parameters" root, one "PARAM" child per
// parameter with "id" and "value"), with the preset's name in "presetName". One reader and one
// writer, shared by the editor's preset library and the offline renderer.
// A real preset is a few tens of kilobytes, two levels deep: anything far beyond that is not one.
inline constexpr juce::int64 kMaxPresetFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxPresetNesting = 64;

struct PresetEntry
{
    juce::String id;
    float value; // in the parameter's own units; 0 when the entry has no "value"
};

struct PresetContents
{
    std::vector<PresetEntry> entries; // "PARAM" children, in file order
    juce::NamedValueSet rootProperties;
};

// Reads a preset from its text. Returns nothing, with a one-line reason, when it is not XML,
// nests too deeply or has another root element. Entries whose value is not a finite number are
// left out.
std::optional<PresetContents> parsePreset(const juce::String& text, juce::String& error);

// Why a preset file was not read.
enum class PresetProblem
{
    none,
    missing,    // no file of that name
    cannotRead, // no permission, a folder or a pipe of that name, or the disk refused
    tooLarge,
    damaged,    // not XML the checks accept: cut short, damaged or hostile
    notAPreset, // XML with another root
};

// Reads a preset file: as parsePreset, and nothing for a missing, unreadable or oversized file.
// problem, when given, says which of these it was.
std::optional<PresetContents> readPresetFile(const juce::File& file, juce::String& error,
                                             PresetProblem* problem = nullptr);

// The file text of a preset: the state tree (as copied from the parameters) with "presetName".
juce::String presetFileText(const juce::ValueTree& state, const juce::String& name);

// Sets every parameter the preset names, each as one host-visible gesture, in file order.
// Entries for unknown parameters are skipped.
void applyPresetEntries(juce::AudioProcessorValueTreeState& parameters, const PresetContents& preset);
} // namespace mw
