#pragma once

#include "core/UndoSteps.h"
#include "presets/PresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace mw
{
// The user's preset folder: one "<name>.xml" per preset. Listing, saving, deleting, loading and
// resetting, apart from the dialogs that drive them.
// The preset names in the folder (files "*.xml" directly in it, without the extension), sorted
// ignoring case. A file called ".xml" gives an empty name, kept so positions stay as listed.
juce::StringArray getPresetNames(const juce::File& folder);

// Why a (trimmed) name cannot be a preset's file name, in words for the user; empty when it
// can. Names that would reach outside the folder, hide the file or that the file system cannot
// hold are refused; everything else is kept exactly as typed.
juce::String presetNameProblem(const juce::String& name);

// Writes the current parameters (and the editor's section flags) as a preset, replacing a
// preset of the same name without asking. The write is atomic: a failed save leaves the old
// file as it was. The result says why a save failed.
juce::Result savePreset(const juce::File& folder, juce::AudioProcessorValueTreeState& parameters,
                        const juce::String& name);

bool deletePreset(const juce::File& folder, const juce::String& name);

// Applies a preset as host-visible gestures inside one undo step named "Load Preset: <name>" of
// undoSteps, the history of the plug-in whose parameters these are. Returns the editor's section
// flags the preset holds (only those it has), for the editor to apply; nothing, having changed
// nothing, when the file is missing or not a preset, with why in problem (when given), in words
// for the user. A file that is damaged (not XML, cut short, hostile) is moved aside beside itself
// ("<name>.xml.unreadable-<date>-<time>"), which takes it out of the list.
std::optional<juce::NamedValueSet> loadPreset(const juce::File& folder, const juce::String& name,
                                              juce::AudioProcessorValueTreeState& parameters,
                                              UndoSteps& undoSteps, juce::String* problem = nullptr);

// Every parameter back to its default, as one undo step named "Reset".
void resetToDefaults(juce::AudioProcessorValueTreeState& parameters, UndoSteps& undoSteps);

// The state tree keys of the editor's section flags, in the order they are applied.
inline constexpr const char* kSectionFlagKeys[] = {"uiSpectrumExpanded", "uiBandsExpanded", "uiGateExpanded",
                                                   "uiLfoExpanded"};
} // namespace mw
