#pragma once

#include "editor/EditorContent.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

// The header's preset dialogs driven as a person drives them: SAVE or DEL clicked, the open
// dialog found, its field filled, closed with one of its buttons. Dialogs need a display
// (MOTTLEWISP_SKIP_WITHOUT_DISPLAY first).
namespace mw::testing
{
// Waits until a dialog that was told to close has gone: the content takes its answer then.
inline void waitUntilClosed(juce::AlertWindow* dialog)
{
    juce::Component::SafePointer<juce::AlertWindow> closing(dialog);
    ASSERT_TRUE(pumpUntil([&] { return closing.getComponent() == nullptr; }, 5000))
        << "the dialog stayed open";
}

// Types a name into the open save dialog and closes it with a button (1 Save, 0 Cancel).
inline void answerSaveDialog(MottlewispEditorContent& content, const juce::String& typed, int button)
{
    auto* dialog = content.getSaveDialog();
    ASSERT_NE(dialog, nullptr) << "no save dialog is open";
    dialog->getTextEditor("name")->setText(typed);
    dialog->exitModalState(button);
    waitUntilClosed(dialog);
}

// Clicks SAVE and waits for its dialog.
inline void openSaveDialogWithTheButton(MottlewispEditorContent& content)
{
    content.getSaveButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return content.getSaveDialog() != nullptr; }, 5000))
        << "SAVE opened no dialog";
}

// SAVE, the name typed, Save.
inline void saveThroughDialog(MottlewispEditorContent& content, const juce::String& name)
{
    openSaveDialogWithTheButton(content);
    answerSaveDialog(content, name, 1);
}

// Closes the open delete dialog with a button (1 Delete, 0 Cancel).
inline void answerDeleteDialog(MottlewispEditorContent& content, int button)
{
    auto* dialog = content.getDeleteDialog();
    ASSERT_NE(dialog, nullptr) << "no delete dialog is open";
    dialog->exitModalState(button);
    waitUntilClosed(dialog);
}
} // namespace mw::testing
