#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mw
{
// How the editor's sliders show their values and how the MULT fields read typed text.
// The value with one decimal place from a magnitude of 100, two from 10, three below that,
// trailing zeros kept: 1000.0, 50.50, 0.250.
juce::String formatSliderValue(double value);

// Gives every slider in the component's tree (the component included) the shared value text
// and refreshes what it shows. Typed text is still read by each slider's own rule.
void applySliderValueText(juce::Component& root);

// Typed text to an LFO rate multiplier, 0 to 64: a plain number ("0.25", leading number only,
// 0 without one) or one fraction "n / d" ("1/4", "3 / 2"). A zero denominator, more than one
// "/" or a text that reads as no number ("nan") gives 0.
double parseMultText(const juce::String& text);
} // namespace mw
