#pragma once

#include <juce_core/juce_core.h>

namespace mw
{
// The plug-in's undo history as the code that changes parameters for the user sees it (the
// editor's controls, presets, RESET): where a step begins, and when the changes made so far are
// written into it. The processor keeps the history and hands itself out as this.
class UndoSteps
{
public:
    virtual ~UndoSteps() = default;

    // Begins a new step named name, first recording what the user changed before it into the
    // step before.
    virtual void beginUndoStep(const juce::String& name = {}) = 0;
    // Records the user's changes not yet recorded into the open step.
    virtual void recordPendingChanges() = 0;
};
} // namespace mw
