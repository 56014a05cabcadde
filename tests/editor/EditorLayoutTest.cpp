/*
 * Checks the editor's layout in two layers. The first layer covers the pure functions:
 * `contentHeight`, `stripHeight`, `layoutContent` and `clampScale`, tested against fixed
 * rectangles at the 900-wide design size. The second layer builds real editors on a processor
 * whose remembered UI settings are cleared first. Those tests check how the stored `uiScale` is
 * clamped, how a width sets the scale, and how collapse toggles resize the window and persist to
 * state and the settings file. They also cover the timer's refresh of tempo, undo, redo and the
 * MIDI map, master bindings, and forced software rendering.
 */
#include "editor/EditorLayout.h"
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/EditorWindow.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace mw::layout;
using R = juce::Rectangle<int>;

TEST(EditorLayout, ContentHeightsForTheSectionFlags)
{
    struct Case
    {
        SectionFlags flags;
        int height;
    };
    // The sections add up independently. Everything collapsed is 202, the spectrum adds 112 (314),
    // band blocks add 404, gate blocks 125 and the LFO 767. So 202+112+404+125+767 = 1610, and
    // collapsing one section subtracts only its share, e.g. 1610-767 = 843 without the LFO.
    const Case cases[] = {
        {{true, true, true, true}, 1610},   {{false, true, true, true}, 1498},
        {{true, false, true, true}, 1206},  {{true, true, false, true}, 1485},
        {{true, true, true, false}, 843},   {{false, false, false, false}, 202},
        {{true, false, false, false}, 314},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contentHeight(c.flags), c.height)
            << c.flags.spectrum << c.flags.bands << c.flags.gate << c.flags.lfo;
    // The arguments follow the bands, gate, LFO order: 60 plus 404+125+767 gives 1356. Collapsing
    // only the band blocks leaves 1356-404 = 952, the strip height of the band-collapsed case
    // below.
    EXPECT_EQ(stripHeight(true, true, true), 1356);
    EXPECT_EQ(stripHeight(false, false, false), 60);
    EXPECT_EQ(stripHeight(false, true, true), 952);
}

TEST(EditorLayout, EverythingExpandedAtTheDesignWidth)
{
    // Default flags `{}` produce the fully expanded layout, since the strips come out at the full
    // 1356.
    const auto l = layoutContent(900, 1610, {});
    // Header controls sit 8 below the top of the 44-high bar and are 28 high, leaving 8 below. The
    // preset box ends at 416 and Save starts 6 later at 422. BPM starts exactly where Delete ends
    // (480+44 = 524).
    EXPECT_EQ(l.header.bar, R(0, 0, 900, 44));
    EXPECT_EQ(l.header.presetBox, R(184, 8, 232, 28));
    EXPECT_EQ(l.header.save, R(422, 8, 54, 28));
    EXPECT_EQ(l.header.del, R(480, 8, 44, 28));
    EXPECT_EQ(l.header.bpm, R(524, 8, 120, 28));
    EXPECT_EQ(l.header.help, R(650, 8, 24, 28));
    EXPECT_EQ(l.header.reset, R(680, 8, 60, 28));
    EXPECT_EQ(l.header.undo, R(746, 8, 24, 28));
    EXPECT_EQ(l.header.redo, R(776, 8, 24, 28));

    // The spectrum is inset 8 at both sides and starts 4 below the header (44+4 = 48). The strips
    // start 12 below its bottom: 48+142+12 = 202.
    EXPECT_EQ(l.sections.spectrum, R(8, 48, 884, 142));
    EXPECT_EQ(l.sections.spectrumToggle, R(10, 50, 18, 16));

    // The strips step by 221, which is 215 wide plus a 6 gap. The first starts at 11, so the last
    // ends at 674+215 = 889, 3 inside the spectrum's right edge at 892.
    const int xs[] = {11, 232, 453, 674};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l.sections.strips[(size_t) i], R(xs[i], 202, 215, 1356)) << i;

    EXPECT_EQ(l.sections.bandsToggle, R(12, 202, 876, 20));
    // The gate toggle sits at 202 + 20 (bands toggle) + 404 (band blocks) = 626. The LFO toggle
    // sits at 626 + 20 + 125 = 771.
    EXPECT_EQ(l.sections.gateToggle, R(12, 626, 876, 20));
    EXPECT_EQ(l.sections.lfoToggle, R(12, 771, 876, 20));

    // The strips end at 202+1356 = 1558; after an 8 gap the 44-high footer runs to 1610, and its
    // controls sit at 1566+8 = 1574.
    EXPECT_EQ(l.masterRow.bar, R(0, 1566, 900, 44));
    // IN and OUT each have a 48-wide caption before their slider, and OUT's caption starts 20
    // after IN's slider ends at 276. LIMIT has no caption checked, and MIX ends at 892, 8 short of
    // the right edge.
    EXPECT_EQ(l.masterRow[MasterSlot::in].caption, R(8, 1574, 48, 28));
    EXPECT_EQ(l.masterRow[MasterSlot::in].bounds, R(56, 1574, 220, 28));
    EXPECT_EQ(l.masterRow[MasterSlot::out].caption, R(296, 1574, 48, 28));
    EXPECT_EQ(l.masterRow[MasterSlot::out].bounds, R(344, 1574, 188, 28));
    EXPECT_EQ(l.masterRow[MasterSlot::limit].bounds, R(540, 1574, 64, 28));
    EXPECT_EQ(l.masterRow[MasterSlot::mix].caption, R(624, 1574, 48, 28));
    EXPECT_EQ(l.masterRow[MasterSlot::mix].bounds, R(672, 1574, 220, 28));
}

TEST(EditorLayout, CollapsedSections)
{
    struct Case
    {
        const char* name;
        SectionFlags flags;
        int spectrumHeight, stripTop, stripHeight, gateToggleY, lfoToggleY, masterY;
    };
    // When the spectrum is collapsed, the strips start at 48+30+12 = 90 and every later position
    // moves up by 112. With nothing expanded, the gate and LFO toggles follow at 90+20 = 110 and
    // 110+20 = 130.
    const Case cases[] = {
        {"spectrum collapsed", {false, true, true, true}, 30, 90, 1356, 514, 659, 1462},
        {"band blocks collapsed", {true, false, true, true}, 142, 202, 952, 222, 367, 1170},
        {"gate blocks collapsed", {true, true, false, true}, 142, 202, 1231, 626, 646, 1449},
        {"everything collapsed", {false, false, false, false}, 30, 90, 60, 110, 130, 166},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int h = contentHeight(c.flags);
        // Each case is laid out at its own `contentHeight`, so the footer lands at the bottom of
        // that height.
        const auto l = layoutContent(900, h, c.flags);
        EXPECT_EQ(l.sections.spectrum.getHeight(), c.spectrumHeight);
        EXPECT_EQ(l.sections.strips[0].getY(), c.stripTop);
        EXPECT_EQ(l.sections.strips[3].getHeight(), c.stripHeight);
        EXPECT_EQ(l.sections.gateToggle.getY(), c.gateToggleY);
        EXPECT_EQ(l.sections.lfoToggle.getY(), c.lfoToggleY);
        EXPECT_EQ(l.masterRow[MasterSlot::in].bounds.getY(), c.masterY);
        // The footer bar starts 44 above the bottom and its controls sit 8 inside it. Everything
        // collapsed gives 202-44 = 158 = 166-8.
        EXPECT_EQ(h - 44, c.masterY - 8); // the footer
    }
}

TEST(EditorLayout, ScaleIsHeldWithinItsRange)
{
    // The scale is held to 0.5..2.0. Zero and too-small values both land on 0.5, and values inside
    // the range pass through unchanged.
    EXPECT_EQ(clampScale(3.0), 2.0f);
    EXPECT_EQ(clampScale(0.1), 0.5f);
    EXPECT_EQ(clampScale(1.25), 1.25f);
    EXPECT_EQ(clampScale(0.0), 0.5f);
}

namespace
{
struct EditorFixture
{
    // Any stored scale is written into the parameter state before the editor is built, so the
    // editor reads it when it opens.
    explicit EditorFixture(std::optional<double> storedScale = {})
    {
        if (storedScale)
            processor.parameters.state.setProperty("uiScale", *storedScale, nullptr);
        editor = std::make_unique<mw::MottlewispAudioProcessorEditor>(processor);
    }

    // Reads back what the editor left in the state's `uiScale` property.
    double storedScale() const { return (double) processor.parameters.state["uiScale"]; }

    // Every editor test starts from a first run (no remembered scale or sections), so this
    // comes before the processor.
    mw::testing::ForgetUiSettings forgotten;
    // Members are built in declaration order, so `forgotten` exists before the processor and the
    // editor is made last, in the constructor body.
    mw::MottlewispAudioProcessor processor;
    std::unique_ptr<mw::MottlewispAudioProcessorEditor> editor;
};
} // namespace

TEST(EditorLayout, OpensAtTheStoredScaleHeldWithinItsRange)
{
    struct Case
    {
        std::optional<double> stored;
        int width, height;
        double storedAfter;
    };
    // A stored scale of 3.0 is clamped to 2.0, giving 900×2 by 1610×2, and the clamped value is
    // written back. A scale of 1.5 gives 1350 by 2415, and no stored scale opens at 1.0.
    const Case cases[] = {
        {std::nullopt, 900, 1610, 1.0},
        {3.0, 1800, 3220, 2.0},
        {0.1, 450, 805, 0.5},
        {1.5, 1350, 2415, 1.5},
    };
    for (const auto& c : cases)
    {
        EditorFixture f(c.stored);
        EXPECT_EQ(f.editor->getWidth(), c.width);
        EXPECT_EQ(f.editor->getHeight(), c.height);
        EXPECT_DOUBLE_EQ(f.storedScale(), c.storedAfter);
        // Neither opening nor writing the scale adds an undo step.
        EXPECT_FALSE(f.processor.undoManager.canUndo()); // layout never enters the history
    }
}

TEST(EditorLayout, AnyWidthSetsTheScaleAndTheHeightFollows)
{
    EditorFixture f;
    // The asked-for height is ignored. The scale becomes 1200/900 = 1.3333, and the height is
    // 1610×1.3333 = 2146.67, which comes out as 2147.
    f.editor->setSize(1200, 500); // the constrainer is the host's and the grip's business
    EXPECT_EQ(f.editor->getWidth(), 1200);
    EXPECT_EQ(f.editor->getHeight(), 2147);
    EXPECT_NEAR(f.storedScale(), 1.3333, 1e-4);
    // The scale is kept both in the processor state and in the settings file.
    EXPECT_NEAR(f.processor.uiSettings.settingsFile->getDoubleValue("uiScale"), 1.3333, 1e-4);

    auto& content = f.editor->getContent();
    // The content keeps its 900×1610 design size and is scaled only by its transform, with no
    // offset.
    EXPECT_EQ(content.getBounds(), R(0, 0, 900, 1610));
    const auto t = content.getTransform();
    EXPECT_NEAR(t.mat00, 1200.0f / 900.0f, 1e-6f);
    EXPECT_NEAR(t.mat11, 1200.0f / 900.0f, 1e-6f);
    EXPECT_EQ(t.mat01, 0.0f);
    EXPECT_EQ(t.mat02, 0.0f);
    EXPECT_EQ(t.mat12, 0.0f);
}

TEST(EditorLayout, CollapsingSectionsResizesTheWindowAtTheSameScale)
{
    EditorFixture f;
    auto& content = f.editor->getContent();
    // Collapsing the LFO at scale 1 gives 1610-767 = 843 for both the content and the window, and
    // the width is unchanged.
    content.getLfoToggle().mouseDown(mw::testing::mouseDownOn(content.getLfoToggle()));
    EXPECT_EQ(content.getHeight(), 843);
    EXPECT_EQ(f.editor->getWidth(), 900);
    EXPECT_EQ(f.editor->getHeight(), 843);
    EXPECT_EQ((int) f.processor.parameters.state["uiLfoExpanded"], 0);
    // Reading with a default of 1 means a 0 proves the flag was actually written to the settings
    // file.
    EXPECT_EQ(f.processor.uiSettings.settingsFile->getIntValue("uiLfoExpanded", 1), 0);
    EXPECT_FALSE(f.processor.undoManager.canUndo());

    // Width 450 sets scale 0.5. Collapsing the other three sections leaves 202 design pixels, so
    // the window is 101 high.
    f.editor->setSize(450, 100);
    for (auto* toggle : {&content.getSpectrumToggle(), &content.getBandsToggle(), &content.getGateToggle()})
        toggle->mouseDown(mw::testing::mouseDownOn(*toggle));
    EXPECT_EQ(content.getHeight(), 202);
    EXPECT_EQ(f.editor->getWidth(), 450);
    EXPECT_EQ(f.editor->getHeight(), 101);
    for (const char* key : {"uiSpectrumExpanded", "uiBandsExpanded", "uiGateExpanded", "uiLfoExpanded"})
        EXPECT_EQ((int) f.processor.parameters.state[key], 0) << key;
}

TEST(EditorLayout, SectionStatesSurviveReopeningAndUnchangedFlagsStillLayOut)
{
    mw::testing::ForgetUiSettings forgotten;
    mw::MottlewispAudioProcessor processor;
    {
        // The gate is collapsed in a first editor that is destroyed at the end of the block. The
        // reopened editor on the same processor starts with the gate collapsed at 1610-125 = 1485.
        mw::MottlewispAudioProcessorEditor editor(processor);
        editor.getContent().getGateToggle().mouseDown(
            mw::testing::mouseDownOn(editor.getContent().getGateToggle()));
    }
    mw::MottlewispAudioProcessorEditor reopened(processor);
    EXPECT_FALSE(reopened.getContent().getSectionFlags().gate);
    EXPECT_EQ(reopened.getContent().getHeight(), 1485);

    int layouts = 0;
    auto& content = reopened.getContent();
    auto previous = content.onLayoutChanged;
    // The wrapper counts layouts but still calls the editor's own callback, so the window still
    // follows the content.
    content.onLayoutChanged = [&] {
        ++layouts;
        previous();
    };
    // Even with the flags unchanged, applying the section states lays out exactly once.
    content.applySectionStates();
    EXPECT_EQ(layouts, 1);
}

TEST(EditorLayout, ACollapseControlWithoutCallbackDoesNothing)
{
    mw::CollapseControl control;
    control.setSize(20, 20);
    // With no callback set, a click leaves the control expanded.
    control.mouseDown(mw::testing::mouseDownOn(control));
    EXPECT_TRUE(control.expanded);
}

TEST(EditorLayout, TimerShowsTempoEnablesUndoAndSavesTheMidiMap)
{
    mw::testing::ForgetUiSettings forgotten;
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispEditorContent content(processor);
    // Until the first refresh, the tempo label shows a placeholder.
    EXPECT_EQ(content.getTempoLabel().getText(), "-- BPM");
    EXPECT_FALSE(content.getUndoButton().isEnabled() && processor.undoManager.canUndo());

    content.refreshNow();
    // With `hostBpm` not yet set, the refresh shows 120.0 BPM.
    EXPECT_EQ(content.getTempoLabel().getText(), "120.0 BPM");
    EXPECT_FALSE(content.getUndoButton().isEnabled());
    EXPECT_FALSE(content.getRedoButton().isEnabled());

    processor.hostBpm = 97.26;
    // An undo step with one parameter change enables Undo. Learning then binds controller 12 to
    // `grainMix0`, which leaves the MIDI map unsaved.
    processor.beginUndoStep();
    mw::setParameterValue(*processor.parameters.getParameter("grainMix0"), 0.5f);
    processor.midiLearn.beginLearning("grainMix0");
    processor.midiLearn.processControllerChange(12, 0, processor.parameters);
    ASSERT_TRUE(processor.midiLearn.hasUnsavedChanges());

    content.refreshNow();
    // The tempo is shown to one decimal, so 97.26 appears as 97.3.
    EXPECT_EQ(content.getTempoLabel().getText(), "97.3 BPM");
    EXPECT_TRUE(content.getUndoButton().isEnabled());
    EXPECT_FALSE(content.getRedoButton().isEnabled());
    // The refresh writes the map to Documents/Mottlewisp/midimap.xml under the test home and
    // clears the unsaved flag.
    EXPECT_FALSE(processor.midiLearn.hasUnsavedChanges());
    EXPECT_TRUE(
        juce::File(mw::testing::testHome()).getChildFile("Documents/Mottlewisp/midimap.xml").existsAsFile());

    content.getUndoButton().triggerClick();
    // The click is handled through the message loop, so Redo is only checked after pending
    // messages run and the buttons are refreshed.
    mw::testing::dispatchPendingMessages(); // the click
    content.refreshNow();
    EXPECT_TRUE(content.getRedoButton().isEnabled());
}

// Another instance (in this host or another) saves a binding: this editor's knob shows it after
// the timer's next look at the controller map, at most a second later.
TEST(EditorLayout, KnobsShowABindingAnotherInstanceSaved)
{
    mw::testing::ForgetUiSettings forgotten;
    // Deleting Documents removes any map left from other tests, so the knob starts unbound.
    juce::File(mw::testing::testHome()).getChildFile("Documents").deleteRecursively();
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispEditorContent content(processor);
    juce::Slider* mix = nullptr;
    for (const auto& control : content.getStrip(1).getLearnableControls())
        if (control.parameterId == "grainMix1")
            mix = control.slider;
    ASSERT_NE(mix, nullptr);
    // -2 means no tick has set the property yet, and the first tick sets -1 because nothing is
    // bound.
    const auto shownController = [mix] { return (int) mix->getProperties().getWithDefault("midiCC", -2); };
    ASSERT_TRUE(mw::testing::pumpUntil([&] { return shownController() != -2; }, 5000)) << "no tick";
    EXPECT_EQ(shownController(), -1);

    {
        // The second processor and editor stand for another instance and are destroyed when the
        // block ends, after their timer has saved controller 21.
        mw::MottlewispAudioProcessor other;
        mw::MottlewispEditorContent otherContent(other);
        other.midiLearn.beginLearning("grainMix1");
        other.midiLearn.processControllerChange(21, 0, other.parameters);
        // The other editor's timer writes the map.
        EXPECT_TRUE(mw::testing::pumpUntil([&] { return !other.midiLearn.hasUnsavedChanges(); }, 5000));
    }
    EXPECT_TRUE(mw::testing::pumpUntil([&] { return shownController() == 21; }, 5000))
        << "the knob shows " << shownController();
}

TEST(EditorLayout, MasterControlsAreBoundToTheirParameters)
{
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispEditorContent content(processor);
    // OUT and LIMIT are changed from the parameter side, and the test waits up to 5 seconds for
    // the controls to show the change. The wait ends once the OUT slider has left 0 and the LIMIT
    // button is off.
    processor.parameters.getParameter("masterOut")
        ->setValueNotifyingHost(processor.parameters.getParameter("masterOut")->convertTo0to1(-12.0f));
    processor.parameters.getParameter("limiterOn")->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(mw::testing::pumpUntil(
        [&] {
            return content.getOutSlider().getValue() != 0.0 && !content.getLimitButton().getToggleState();
        },
        5000));
    EXPECT_NEAR(content.getOutSlider().getValue(), -12.0, 1e-6);

    // From the control side, a synchronous notification reaches the parameter at once. −6 dB on IN
    // reads back as −6 through `dryIn`'s range.
    content.getInSlider().setValue(-6.0, juce::sendNotificationSync);
    EXPECT_NEAR(processor.parameters.getParameter("dryIn")->convertFrom0to1(
                    processor.parameters.getParameter("dryIn")->getValue()),
                -6.0, 1e-4);
    content.getMixSlider().setValue(0.25, juce::sendNotificationSync);
    // The normalised `masterMix` value equals the slider's 0.25.
    EXPECT_NEAR(processor.parameters.getParameter("masterMix")->getValue(), 0.25f, 1e-6f);
    EXPECT_TRUE(content.getPresetBox().getTextWhenNothingSelected() == "-- no preset --");
    EXPECT_TRUE(content.hasLogo());
}

TEST(EditorLayout, SoftwareRenderingCanBeForced)
{
    // The environment variable holds only for this scope. The editor is built without OpenGL and
    // still opens at the design width.
    mw::testing::ScopedEnv force("MOTTLEWISP_SOFTWARE_RENDERING", "1");
    EditorFixture f;
    EXPECT_FALSE(f.editor->isUsingOpenGL());
    EXPECT_EQ(f.editor->getWidth(), 900);
}
