#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mw
{
// The host blob: the parameter state tree as single-line XML behind the framework's
// eight-byte header ("VC2!" and the text length), with a trailing zero byte.
void writeHostState(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);

// Restores the tree from a host blob and clears the undo history. A blob that is not
// acceptable (too short, wrong magic, bad length, not XML, another root element) changes
// nothing and returns false. Parameters that the blob does not mention take their defaults.
bool restoreHostState(juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
} // namespace mw
