#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mw
{
// A change the user made to one parameter within an undo step, between values in the parameter's
// normalised form.
class ParameterEdit final : public juce::UndoableAction
{
public:
    // madeAlready: the user has made the change, so performing it the first time sets nothing.
    ParameterEdit(juce::AudioProcessorParameter& p, float from, float to, bool madeAlready);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    // A knob held across several recordings stays one change of its step.
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override;

private:
    juce::AudioProcessorParameter& parameter;
    const float before, after;
    bool recording;
};
} // namespace mw
