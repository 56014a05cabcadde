#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host blob: the parameter state tree as single-line XML behind the framework's
// eight-byte header ("VC2!" and the text length), with a trailing zero byte.
namespace mw
{
// The state is two levels deep; a blob nesting far deeper is not one of ours.
inline constexpr int kMaxHostStateNesting = 64;

void writeHostState(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);

// Restores the tree from a host blob and clears the undo history. A blob that is not
// acceptable (too short, wrong magic, bad length, not XML, another root element) changes
// nothing and returns false. Parameters that the blob does not mention take their defaults.
bool restoreHostState(juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);

// Gives every parameter a "PARAM" child with a "value" in `state`, adding the parameter's
// default where the child or its value is missing or its value is not a finite number.
// The XML of a host blob: the header checked as the framework checks it (at least nine bytes,
// the magic number, a positive length, cut to the bytes present), the text read as the
// framework reads text files and parsed only when checkXmlForParser accepts it; null otherwise.
std::unique_ptr<juce::XmlElement> xmlFromHostBlob(const void* data, int sizeInBytes);

void fillMissingParameterValues(juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state);
} // namespace mw
