#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mw
{
// For code that holds only the parameters (presets, the editor's controls): begins an undo step
// of the plug-in whose parameters these are, first recording what the user changed before it,
// and records the user's pending changes into the open step. See MottlewispAudioProcessor::beginUndoStep and
// recordPendingChanges.
void beginUndoStep(juce::AudioProcessorValueTreeState& parameters, const juce::String& name = {});
void recordPendingChanges(juce::AudioProcessorValueTreeState& parameters);
} // namespace mw
