// The header's presets and undo as a user meets them: dialogs driven as a person would (the
// open dialog found, its field filled, closed with a button's result), knobs dragged with the
// mouse through a real window.
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "support/EditorWindow.h"
#include "support/PresetDialogs.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using S = mw::layout::StripSlot;

namespace
{
juce::File presetsFolder()
{
    return juce::File(mw::testing::testHome()).getChildFile("Documents/Mottlewisp/Presets");
}

// Every test starts with an empty preset folder and no remembered editor settings, before the
// processor reads them. The factory bank counts as installed (its presets deleted since), so the
// folder holds only what a test puts there.
struct FirstRun : mw::testing::ForgetUiSettings
{
    FirstRun()
    {
        presetsFolder().deleteRecursively();
        juce::PropertiesFile settings(mw::UiSettings::makeOptions("Mottlewisp"));
        settings.setValue(mw::kFactoryBankVersionKey, mw::kFactoryBankVersion);
        settings.saveIfNeeded();
    }
};

struct Fixture : FirstRun
{
    Fixture() { content = std::make_unique<mw::MottlewispEditorContent>(processor); }

    float value(const juce::String& id) { return mw::testing::valueOf(processor, id); }
    void set(const juce::String& id, float v) { mw::testing::setParameter(processor, id, v); }

    void answerSaveDialog(const juce::String& typed, int button)
    {
        mw::testing::answerSaveDialog(*content, typed, button);
    }
    void save(const juce::String& name) { mw::testing::saveThroughDialog(*content, name); }

    void choose(const juce::String& name)
    {
        auto& box = content->getPresetBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == name)
                box.setSelectedId(box.getItemId(i), juce::sendNotificationSync);
    }

    juce::StringArray filesUnderHome() const
    {
        juce::StringArray all;
        for (const auto& f :
             juce::File(mw::testing::testHome()).findChildFiles(juce::File::findFilesAndDirectories, true))
            all.add(f.getFullPathName());
        all.sort(false);
        return all;
    }

    mw::MottlewispAudioProcessor processor;
    std::unique_ptr<mw::MottlewispEditorContent> content;
};
} // namespace

TEST(PresetEditor, ATrimmedNameIsSavedAndShownWithoutLoadingIt)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the dialogs
    Fixture f;
    ASSERT_TRUE(presetsFolder().isDirectory()); // made when the content was built
    f.set("grainMix2", 0.4f);
    f.save("  My Preset  ");
    EXPECT_EQ(f.content->getSaveDialog(), nullptr);

    const auto file = presetsFolder().getChildFile("My Preset.xml");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(juce::parseXML(file)->getStringAttribute("presetName"), "My Preset");
    EXPECT_EQ(f.content->getPresetBox().getText(), "My Preset");
    EXPECT_NE(f.processor.undoManager.getUndoDescription(), "Load Preset: My Preset");

    // Return in the name field saves like the Save button.
    mw::testing::openSaveDialogWithTheButton(*f.content);
    auto* dialog = f.content->getSaveDialog();
    auto* field = dialog->getTextEditor("name");
    field->setText("Second");
    field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    mw::testing::waitUntilClosed(dialog);
    EXPECT_TRUE(presetsFolder().getChildFile("Second.xml").existsAsFile());
    EXPECT_EQ(f.content->getPresetBox().getText(), "Second");

    // Cancel, or an empty name, saves nothing.
    const auto before = f.filesUnderHome();
    f.content->openSaveDialog();
    f.answerSaveDialog("Third", 0);
    f.content->openSaveDialog();
    f.answerSaveDialog("   ", 1);
    EXPECT_EQ(f.filesUnderHome(), before);
    EXPECT_EQ(f.content->getSaveDialog(), nullptr);
}

TEST(PresetEditor, ARefusedNameIsExplainedAndNothingIsWrittenAnywhere)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the dialogs
    Fixture f;
    const auto before = f.filesUnderHome();
    for (const char* name : {"../../.bashrc", "a/b", ".hidden", "..", "tab\there"})
    {
        SCOPED_TRACE(name);
        f.content->openSaveDialog();
        f.answerSaveDialog(name, 1);
        // The dialog is back, with the name as typed and the reason above it.
        auto* dialog = f.content->getSaveDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getTextEditorContents("name"), juce::String(name));
        EXPECT_EQ(f.content->getSaveProblem(), mw::presetNameProblem(name));
        EXPECT_FALSE(f.content->getSaveProblem().isEmpty());
        f.answerSaveDialog(name, 0);
        EXPECT_EQ(f.content->getSaveDialog(), nullptr);
    }
    EXPECT_EQ(f.filesUnderHome(), before);
}

TEST(PresetEditor, AFailedSaveSaysSoAndKeepsTheOldPreset)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the dialogs
    Fixture f;
    f.save("Keep");
    const auto file = presetsFolder().getChildFile("Keep.xml");
    const auto old = file.loadFileAsString();

    f.set("grainMix0", 0.9f);
    {
        mw::testing::ScopedFileSizeLimit limit(1000);
        f.save("Keep");
    }
    EXPECT_EQ(file.loadFileAsString(), old);
    ASSERT_NE(f.content->getSaveDialog(), nullptr);
    EXPECT_TRUE(f.content->getSaveProblem().startsWith("\"Keep\" was not saved."))
        << f.content->getSaveProblem();
    f.answerSaveDialog("Keep", 0);
}

TEST(PresetEditor, DeleteAsksFirstAndNeedsAChosenPreset)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the dialogs
    Fixture f;
    f.content->getDeleteButton().triggerClick();
    mw::testing::dispatchPendingMessages();           // the click
    EXPECT_EQ(f.content->getDeleteDialog(), nullptr); // nothing chosen: nothing to ask

    f.save("alpha");
    f.save("beta");
    f.choose("alpha");
    f.content->getDeleteButton().triggerClick();
    ASSERT_TRUE(mw::testing::pumpUntil([&] { return f.content->getDeleteDialog() != nullptr; }, 5000));
    mw::testing::answerDeleteDialog(*f.content, 0); // Cancel
    EXPECT_TRUE(presetsFolder().getChildFile("alpha.xml").existsAsFile());

    f.content->openDeleteDialog();
    mw::testing::answerDeleteDialog(*f.content, 1);
    EXPECT_FALSE(presetsFolder().getChildFile("alpha.xml").existsAsFile());
    EXPECT_EQ(f.content->getPresetBox().getSelectedId(), 0);
    EXPECT_EQ(f.content->getPresetBox().getNumItems(), 1);
}

TEST(PresetEditor, TheListSkipsEmptyNamesButKeepsTheirPlaces)
{
    Fixture f;
    for (const char* name : {".xml", "gamma.xml", "Beta.xml", "alpha.xml"})
        presetsFolder().getChildFile(name).replaceWithText("<Parameters/>");
    presetsFolder().getChildFile("sub.xml").createDirectory();
    f.content->refreshPresetList();
    auto& box = f.content->getPresetBox();
    ASSERT_EQ(box.getNumItems(), 3);
    const std::pair<const char*, int> items[] = {{"alpha", 2}, {"Beta", 3}, {"gamma", 4}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(box.getItemText(i), juce::String(items[i].first));
        EXPECT_EQ(box.getItemId(i), items[i].second);
    }
}

TEST(PresetEditor, ChoosingAPresetLoadsItOnceAndTakesItsSections)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the dialogs
    Fixture f;
    f.set("grainMix0", 0.5f);
    f.content->getLfoToggle().mouseDown(mw::testing::mouseDownOn(f.content->getLfoToggle()));
    f.save("Collapsed LFO"); // saved with the LFO section collapsed
    f.content->getLfoToggle().mouseDown(mw::testing::mouseDownOn(f.content->getLfoToggle()));
    ASSERT_TRUE(f.content->getSectionFlags().lfo);
    f.save("Other"); // the box now shows this one

    f.content->resetParameters();
    ASSERT_EQ(f.value("grainMix0"), 0.0f);
    f.choose("Collapsed LFO");
    EXPECT_EQ(f.value("grainMix0"), 0.5f);
    EXPECT_FALSE(f.content->getSectionFlags().lfo);
    EXPECT_EQ((int) f.processor.parameters.state["uiLfoExpanded"], 0);
    EXPECT_EQ(f.content->getHeight(), 843);

    // Chosen again while the box shows it: no change, so no load (RESET stays).
    f.content->resetParameters();
    f.choose("Collapsed LFO");
    EXPECT_EQ(f.value("grainMix0"), 0.0f);

    // A preset written before any section was toggled leaves the sections alone.
    presetsFolder()
        .getChildFile("Plain.xml")
        .replaceWithText(R"(<Parameters><PARAM id="bandGain2" value="-6"/></Parameters>)");
    f.content->refreshPresetList();
    f.choose("Plain");
    EXPECT_FALSE(f.content->getSectionFlags().lfo);
    EXPECT_TRUE(f.content->getSectionFlags().gate);
    EXPECT_NEAR(f.value("bandGain2"), -6.0f, 1e-4f);
}

// A chosen preset that cannot be loaded (deleted by another instance since the list was made,
// or damaged) says so in a dialog, as a failed save does; the box then lists what the folder
// holds and shows no preset as loaded.
TEST(PresetEditor, AChosenPresetThatCannotBeLoadedSaysSo)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the dialogs
    Fixture f;
    ASSERT_TRUE(presetsFolder()
                    .getChildFile("Gone.xml")
                    .replaceWithText(R"(<Parameters><PARAM id="grainMix0" value="0.5"/></Parameters>)"));
    ASSERT_TRUE(presetsFolder()
                    .getChildFile("Damaged.xml")
                    .replaceWithText(R"(<Parameters><PARAM id="grainMix0" value="0.5"/><PARAM id="grain)"));
    ASSERT_TRUE(presetsFolder()
                    .getChildFile("Kept.xml")
                    .replaceWithText(R"(<Parameters><PARAM id="grainMix1" value="0.5"/></Parameters>)"));
    f.content->refreshPresetList();
    ASSERT_TRUE(presetsFolder().getChildFile("Gone.xml").deleteFile()); // by another instance

    struct Case
    {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"Gone", "It is no longer in the preset folder"},
        {"Damaged", "Its file is damaged"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        f.choose(c.name);
        auto* dialog = f.content->getLoadProblemDialog();
        ASSERT_NE(dialog, nullptr) << "nothing was said";
        EXPECT_TRUE(dialog->isCurrentlyModal());
        const auto& message = f.content->getLoadProblem();
        EXPECT_TRUE(message.startsWith("\"" + juce::String(c.name) + "\" was not loaded.")) << message;
        EXPECT_TRUE(message.contains(c.says)) << message;
        EXPECT_EQ(f.value("grainMix0"), 0.0f);
        EXPECT_EQ(f.content->getPresetBox().getText(), "");

        dialog->exitModalState(1);
        mw::testing::waitUntilClosed(dialog);
        EXPECT_EQ(f.content->getLoadProblemDialog(), nullptr);
    }

    // Neither is listed any more: the damaged one is beside its old name, out of the list.
    juce::StringArray listed;
    for (int i = 0; i < f.content->getPresetBox().getNumItems(); ++i)
        listed.add(f.content->getPresetBox().getItemText(i));
    EXPECT_EQ(listed, juce::StringArray{"Kept"});
    EXPECT_EQ(presetsFolder().findChildFiles(juce::File::findFiles, false, "Damaged.xml.unreadable-*").size(),
              1);
    EXPECT_FALSE(f.processor.undoManager.canUndo());
}

TEST(PresetEditor, ResetAndPresetLoadsAreEachOneUndoStep)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the dialogs
    Fixture f;
    for (const auto& [id, v] : std::vector<std::pair<const char*, float>>{
             {"grainMix1", 0.3f}, {"bandCenter2", 700.0f}, {"lfoOn0", 1.0f}, {"dryIn", -3.0f}})
        f.set(id, v);
    for (int click = 0; click < 2; ++click) // the sections are stored once they have been touched
        f.content->getLfoToggle().mouseDown(mw::testing::mouseDownOn(f.content->getLfoToggle()));
    f.save("Edited");
    f.save("Other"); // the box now shows this one

    f.content->getResetButton().triggerClick();
    mw::testing::dispatchPendingMessages(); // the click
    EXPECT_EQ(f.value("bandCenter2"), 5000.0f);
    f.content->refreshNow();
    ASSERT_TRUE(f.content->getUndoButton().isEnabled());
    f.content->getUndoButton().triggerClick();
    mw::testing::dispatchPendingMessages(); // the click
    EXPECT_NEAR(f.value("grainMix1"), 0.3f, 1e-6f);
    EXPECT_NEAR(f.value("bandCenter2"), 700.0f, 0.5f);
    EXPECT_EQ(f.value("lfoOn0"), 1.0f);
    EXPECT_NEAR(f.value("dryIn"), -3.0f, 1e-4f);

    f.content->resetParameters();
    f.content->getLfoToggle().mouseDown(mw::testing::mouseDownOn(f.content->getLfoToggle()));
    f.choose("Edited"); // saved with every section open
    EXPECT_NEAR(f.value("grainMix1"), 0.3f, 1e-6f);
    EXPECT_TRUE(f.content->getSectionFlags().lfo);
    f.content->getUndoButton().triggerClick();
    mw::testing::dispatchPendingMessages(); // the click
    EXPECT_EQ(f.value("grainMix1"), 0.0f);  // back to after the reset, in one step
    EXPECT_EQ(f.value("dryIn"), 0.0f);
    EXPECT_TRUE(f.content->getSectionFlags().lfo); // the sections stay as the preset set them
}

TEST(PresetEditor, UndoHistoryEachDragIsOneStepAndLayoutIsNoStep)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    mw::testing::EditorWindow w;
    auto* knob = w.content().getStrip(1).getControl(S::mix);
    auto& mix = *w.processor.parameters.getParameter("grainMix1");

    // Collapsing a section and scaling the window add nothing to the history.
    w.content().getGateToggle().mouseDown(mw::testing::mouseDownOn(w.content().getGateToggle()));
    w.editor->setSize(1200, 100);
    mw::testing::pumpMessages(100);
    EXPECT_FALSE(w.processor.canUndo());

    // Three drags, each further up: three steps. The presses stay more than 8 pixels apart so
    // they never count as a double click.
    std::vector<float> afterDrag;
    const auto centre = knob->getLocalBounds().getCentre().toFloat().withY(20.0f);
    for (int d = 0; d < 3; ++d)
    {
        w.drag(*knob, centre.translated(-10.0f + 10.0f * (float) d, 0.0f), {0.0f, -30.0f});
        afterDrag.push_back(mix.getValue());
    }
    ASSERT_GT(afterDrag[0], 0.0f);
    ASSERT_GT(afterDrag[2], afterDrag[1]);
    ASSERT_GT(afterDrag[1], afterDrag[0]);

    // Undone and redone as the buttons do it, right after the drags.
    ASSERT_TRUE(w.processor.undo());
    EXPECT_EQ(mix.getValue(), afterDrag[1]);
    ASSERT_TRUE(w.processor.undo());
    EXPECT_EQ(mix.getValue(), afterDrag[0]);
    ASSERT_TRUE(w.processor.undo());
    EXPECT_EQ(mix.getValue(), 0.0f);
    EXPECT_FALSE(w.processor.canUndo());
    ASSERT_TRUE(w.processor.redo());
    EXPECT_EQ(mix.getValue(), afterDrag[0]);
}

TEST(PresetEditor, UndoHistoryLivesInTheProcessorAndEndsWithAHostRestore)
{
    Fixture f;
    juce::MemoryBlock saved;
    f.processor.getStateInformation(saved);

    f.processor.beginUndoStep();
    mw::setParameterValue(mw::testing::parameter(f.processor, "grainScatter3"), 0.7f);
    f.content->refreshNow();
    ASSERT_TRUE(f.content->getUndoButton().isEnabled());

    // Closed and opened again: the history is still there and still works.
    f.content.reset();
    f.content = std::make_unique<mw::MottlewispEditorContent>(f.processor);
    f.content->refreshNow();
    EXPECT_TRUE(f.content->getUndoButton().isEnabled());
    f.content->getUndoButton().triggerClick();
    mw::testing::dispatchPendingMessages(); // the click
    EXPECT_EQ(f.value("grainScatter3"), 0.0f);
    f.content->refreshNow();
    EXPECT_TRUE(f.content->getRedoButton().isEnabled());

    // The host loads a project: nothing to undo or redo.
    f.processor.setStateInformation(saved.getData(), (int) saved.getSize());
    f.content->refreshNow();
    EXPECT_FALSE(f.content->getUndoButton().isEnabled());
    EXPECT_FALSE(f.content->getRedoButton().isEnabled());
}
