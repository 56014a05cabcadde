#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace mw
{
// Reading parameter values typed by a person (the command-line renderer's --set): a number in
// the parameter's own units, a choice by label or index, a switch as on or off. Errors are one
// line that names the problem.
struct ParsedValue
{
    std::optional<float> value; // in the parameter's own units
    juce::String error;
};

ParsedValue parseParameterValue(const juce::RangedAudioParameter& parameter, const juce::String& text);

// The parameter ID closest to a mistyped one (edit distance, ignoring case), or empty when
// nothing is reasonably close.
juce::String nearestParameterId(const juce::String& typed);

// Sets a parameter to a value in its own units, snapped to a legal value, as one host-visible
// gesture.
void setParameterValue(juce::RangedAudioParameter& parameter, float value);
} // namespace mw
