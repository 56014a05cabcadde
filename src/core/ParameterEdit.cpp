/*
 * An undoable edit of one parameter: undo sets the earlier value, and perform sets the later one,
 * except on the first perform of an edit recorded after the user already made the change. Edits of
 * one parameter merge.
 */
#include "core/ParameterEdit.h"

#include <utility>

namespace mw
{
ParameterEdit::ParameterEdit(juce::AudioProcessorParameter& p, float from, float to, bool madeAlready)
    : parameter(p),
      before(from),
      after(to),
      recording(madeAlready)
{
}

bool ParameterEdit::perform()
{
    // Recorded once the user has made the change: only a redo has something to set.
    if (!std::exchange(recording, false))
        parameter.setValueNotifyingHost(after);
    return true;
}

bool ParameterEdit::undo()
{
    parameter.setValueNotifyingHost(before);
    return true;
}

int ParameterEdit::getSizeInUnits()
{
    return (int) sizeof(*this);
}

juce::UndoableAction* ParameterEdit::createCoalescedAction(juce::UndoableAction* next)
{
    // The merged edit spans the first edit's starting value to the later edit's end value. Passing
    // false makes any perform set it.
    if (auto* later = dynamic_cast<ParameterEdit*>(next); later != nullptr && &later->parameter == &parameter)
        return new ParameterEdit(parameter, before, later->after, false);
    return nullptr;
}
} // namespace mw
