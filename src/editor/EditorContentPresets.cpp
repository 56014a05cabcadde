// The header's preset library and undo: SAVE, DEL, the preset box, RESET.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "presets/PresetLibrary.h"

namespace mw
{
// This runs on the press, before any drag or click that follows, so the processor can begin one
// undo step covering the whole gesture.
void MottlewispEditorContent::UndoGestureListener::mouseDown(const juce::MouseEvent&)
{
    content.processor.beginUndoStepForPress();
}

juce::StringArray MottlewispEditorContent::getPresetNames() const
{
    // The call is qualified with the namespace so it reaches the free function, not this member of
    // the same name.
    return mw::getPresetNames(presetsFolder);
}

void MottlewispEditorContent::refreshPresetList()
{
    presetBox.clear(juce::dontSendNotification);
    const auto names = getPresetNames();
    // Each item's ID is its index plus one, because a combo box reserves ID 0 for no selection.
    // Empty names are skipped but keep their index, so ID minus one is always the name's position
    // in getPresetNames.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty()) // a file called ".xml" keeps its place but shows nothing
            presetBox.addItem(names[i], i + 1);
}

void MottlewispEditorContent::openSaveDialog(const juce::String& problem, const juce::String& typedName)
{
    // Keeps the message the dialog is now showing. It is cleared only after a successful save.
    saveProblem = problem;
    const juce::String prompt = "Enter preset name:";
    saveDialog = std::make_unique<juce::AlertWindow>("Save Preset",
                                                     problem.isEmpty() ? prompt : problem + "\n\n" + prompt,
                                                     juce::MessageBoxIconType::NoIcon);
    saveDialog->setLookAndFeel(&lookAndFeel);
    saveDialog->addTextEditor("name", typedName, "Preset name:");
    saveDialog->addButton("Save", 1);
    saveDialog->addButton("Cancel", 0);

    // The dialog can finish after this content is gone, so the callback reaches it only through a
    // SafePointer. The final false leaves the dialog alive on dismissal, because saveDialog owns
    // it.
    juce::Component::SafePointer<MottlewispEditorContent> safeContent(this);
    saveDialog->enterModalState(true, juce::ModalCallbackFunction::create([safeContent](int result) {
                                    if (auto* content = safeContent.getComponent())
                                        content->saveDialogFinished(result);
                                }),
                                false);

    juce::Component::SafePointer<juce::AlertWindow> safeDialog(saveDialog.get());
    // Pressing Return in the name field ends the dialog with result 1, the same as clicking Save.
    if (auto* field = saveDialog->getTextEditor("name"))
        field->onReturnKey = [safeDialog] {
            if (safeDialog != nullptr)
                safeDialog->exitModalState(1);
        };
    saveDialog->centreAroundComponent(this, saveDialog->getWidth(), saveDialog->getHeight());
}

void MottlewispEditorContent::saveDialogFinished(int result)
{
    // The name is read before reset, because reset destroys the text editor holding it.
    juce::String name;
    if (saveDialog != nullptr)
        if (auto* field = saveDialog->getTextEditor("name"))
            name = field->getText().trim();
    saveDialog.reset();

    // Cancel, or a name that is empty once trimmed, writes nothing.
    if (result != 1 || name.isEmpty())
        return;

    // A name that cannot be a file in the preset folder, or a write that fails, is said so;
    // the dialog comes back with the name as typed, and nothing was written.
    const auto saved = savePreset(presetsFolder, parameters, name);
    if (saved.failed())
    {
        // When presetNameProblem already flags the name, only the save error is shown. Otherwise
        // the message is prefixed with the quoted name and the words that it was not saved.
        const auto problem = presetNameProblem(name).isNotEmpty()
                                 ? saved.getErrorMessage()
                                 : "\"" + name + "\" was not saved. " + saved.getErrorMessage();
        openSaveDialog(problem, name);
        return;
    }

    saveProblem.clear();
    refreshPresetList();
    // The match ignores case, and index plus one is the ID refreshPresetList gave the name. If the
    // name is not found, the box stays with no selection.
    const int index = getPresetNames().indexOf(name, false);
    if (index >= 0)
        presetBox.setSelectedId(index + 1, juce::dontSendNotification);
}

void MottlewispEditorContent::openDeleteDialog()
{
    // The box text is the selected preset's name; when it is empty there is nothing to delete.
    const auto name = presetBox.getText();
    if (name.isEmpty())
        return;

    deleteDialog = std::make_unique<juce::AlertWindow>("Delete Preset", "Delete \"" + name + "\"?",
                                                       juce::MessageBoxIconType::WarningIcon);
    deleteDialog->setLookAndFeel(&lookAndFeel);
    deleteDialog->addButton("Delete", 1);
    deleteDialog->addButton("Cancel", 0);

    juce::Component::SafePointer<MottlewispEditorContent> safeContent(this);
    // The name is captured by value, so the callback deletes the preset that was asked about even
    // if the box changes meanwhile.
    deleteDialog->enterModalState(true, juce::ModalCallbackFunction::create([safeContent, name](int result) {
                                      if (auto* content = safeContent.getComponent())
                                          content->deleteDialogFinished(result, name);
                                  }),
                                  false);
    deleteDialog->centreAroundComponent(this, deleteDialog->getWidth(), deleteDialog->getHeight());
}

void MottlewispEditorContent::deleteDialogFinished(int result, const juce::String& name)
{
    deleteDialog.reset();
    if (result != 1)
        return;
    deletePreset(presetsFolder, name);
    refreshPresetList();
    // The deleted preset is no longer listed, so the box is cleared to ID 0.
    presetBox.setSelectedId(0, juce::dontSendNotification);
}

void MottlewispEditorContent::loadChosenPreset()
{
    const auto name = presetBox.getText();
    if (name.isEmpty())
        return;

    // The sections the preset was saved with, if it says; whatever the file held, the
    // sections are applied again (and stored) as they now stand.
    juce::String problem;
    // stored is empty when the load failed, and problem then holds the reason.
    const auto stored = loadPreset(presetsFolder, name, parameters, processor, &problem);
    // The four flags follow the order of kSectionFlagKeys. A key the preset lacks leaves its flag
    // unchanged. A stored 0 closes the section and any other value opens it.
    bool* sectionFlags[] = {&spectrumExpanded, &bandsExpanded, &gateExpanded, &lfoExpanded};
    for (size_t i = 0; i < 4; ++i)
        if (stored && stored->contains(kSectionFlagKeys[i]))
            *sectionFlags[i] = (int) (*stored)[kSectionFlagKeys[i]] != 0;
    // This runs even when the load failed, so the current flags are written back and the layout
    // refreshed either way.
    applySectionStates();

    if (!stored)
        showLoadProblem("\"" + name + "\" was not loaded. " + problem);
}

void MottlewispEditorContent::showLoadProblem(const juce::String& message)
{
    // The box shows what the folder holds now (a preset deleted elsewhere, or a damaged one
    // moved aside, is gone) and no preset as loaded.
    refreshPresetList();
    // ID 0 shows no preset as selected.
    presetBox.setSelectedId(0, juce::dontSendNotification);

    loadProblem = message;
    loadProblemDialog =
        std::make_unique<juce::AlertWindow>("Load Preset", message, juce::MessageBoxIconType::WarningIcon);
    loadProblemDialog->setLookAndFeel(&lookAndFeel);
    loadProblemDialog->addButton("OK", 1);

    juce::Component::SafePointer<MottlewispEditorContent> safeContent(this);
    // The OK callback only releases the dialog; the message was already stored in loadProblem.
    loadProblemDialog->enterModalState(true, juce::ModalCallbackFunction::create([safeContent](int) {
                                           if (auto* content = safeContent.getComponent())
                                               content->loadProblemDialog.reset();
                                       }),
                                       false);
    loadProblemDialog->centreAroundComponent(this, loadProblemDialog->getWidth(),
                                             loadProblemDialog->getHeight());
}

void MottlewispEditorContent::resetParameters()
{
    resetToDefaults(parameters, processor);
}
} // namespace mw
