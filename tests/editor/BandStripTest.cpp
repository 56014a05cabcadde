// The band strips: their controls and bindings, painting, MIDI-learn indicators, and how they
// follow parameter changes made on other threads.
#include "editor/widgets/BandStrip.h"
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "editor/PluginEditor.h"
#include "editor/widgets/MottlewispLookAndFeel.h"
#include "support/AllocationCounter.h"
#include "support/EditorWindow.h"
#include "support/ExpectedParameters.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

using S = mw::layout::StripSlot;

using mw::testing::countNear;
using mw::testing::near;
using mw::testing::parameter;

namespace
{
// A strip on its own, drawn by the editor's look and feel, at the editor's column size.
struct StripFixture
{
    // Passes the processor's MIDI-learn manager only when asked; with nullptr the strip is built
    // without any learn menus, which the MIDI-learn test checks. The initializer can use processor
    // and lookAndFeel because members are constructed in declaration order and strip is declared
    // after both.
    explicit StripFixture(int band, bool withMidiLearn = true)
        : strip(band, withMidiLearn ? &processor.midiLearn : nullptr, processor.parameters, processor)
    {
        // The look and feel is set before the bounds, so the first layout and every snapshot use
        // the editor's drawing rather than the default one.
        strip.setLookAndFeel(&lookAndFeel);
        // Height for all three blocks expanded (band, gate, LFO), so every control in every row is
        // laid out and visible for the tests that walk them all.
        strip.setBounds(0, 0, 215, mw::BandStrip::getRequiredHeight(true, true, true));
    }
    // Detaches the look and feel before the members are destroyed, so no component still refers to
    // it while teardown runs.
    ~StripFixture() { strip.setLookAndFeel(nullptr); }

    // Scale 1.0 and clipping to the strip's own bounds make image pixels equal strip coordinates,
    // so tests can probe fixed points such as (100, 3) on the accent bar.
    juce::Image snapshot() { return strip.createComponentSnapshot(strip.getLocalBounds(), true, 1.0f); }

    // Declared before strip; the strip's constructor reads midiLearn and parameters from it.
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispLookAndFeel lookAndFeel;
    mw::BandStrip strip;
};

// Concatenates the rows of the band, gate and LFO blocks in that order. The walks below rely on
// this covering every row the strip model defines.
std::vector<mw::strip::ControlRow> allRows()
{
    std::vector<mw::strip::ControlRow> rows;
    for (auto block : {mw::strip::Block::band, mw::strip::Block::gate, mw::strip::Block::lfo})
        for (const auto& r : mw::strip::blockRows(block))
            rows.push_back(r);
    return rows;
}

// The target matrix as the product defines it, top to bottom: row label and the target's place
// among the LFO targets (the engine's order, which the matrix does not follow).
const std::pair<const char*, int> kExpectedMatrixRows[] = {
    {"CENTER", 0}, {"WIDTH", 1},   {"MIX", 2},      {"PITCH", 3},   {"SCATTER", 4},
    {"SIZE", 6},   {"DENSITY", 7}, {"GT PHASE", 5}, {"REVERSE", 8}, {"DRIVE", 9}};

// Turns a matrix row into its label and parameter key by looking up the target's engine index. For
// example, row 7 gives "GT PHASE" and kExpectedLfoTargetKeys[5]. row must lie in 0..9, and nothing
// checks this.
std::pair<const char*, const char*> expectedMatrixRow(int row)
{
    const auto& [label, target] = kExpectedMatrixRows[row];
    return {label, mw::testing::kExpectedLfoTargetKeys[target]};
}

// Counts what the look and feel draws, and which knobs.
class CountingLookAndFeel : public mw::MottlewispLookAndFeel
{
public:
    // Counts each knob paint and remembers which slider was drawn, then draws exactly as the base
    // class does, so counting never changes the picture.
    void drawRotarySlider(juce::Graphics& g, int x, int y, int w, int h, float pos, float start, float end,
                          juce::Slider& slider) override
    {
        ++knobPaints;
        knobsPainted.insert(&slider);
        mw::MottlewispLookAndFeel::drawRotarySlider(g, x, y, w, h, pos, start, end, slider);
    }

    // Label paints stand in for "the strip was repainted", because every strip carries labels.
    void drawLabel(juce::Graphics& g, juce::Label& label) override
    {
        ++labelPaints;
        mw::MottlewispLookAndFeel::drawLabel(g, label);
    }

    // Called before each observed span, so the counts describe only that span.
    void reset()
    {
        knobPaints = labelPaints = 0;
        knobsPainted.clear();
    }

    // Plain ints, read and written only on the message thread, where painting happens.
    int knobPaints = 0, labelPaints = 0;
    // A set, so a knob painted many times counts once; the idle-learning test compares it with a
    // one-element set.
    std::set<juce::Slider*> knobsPainted;
};

using WindowFixture = mw::testing::EditorWindow;

// Other test processes may open windows on the same display, and a window moving over the
// editor makes it repaint whole: a span counts when at least one of a few shows it.
template <typename Check>
bool inSomeSpan(CountingLookAndFeel& counting, int milliseconds, Check&& check)
{
    // At most four spans. With 200 ms spans the helper gives up after about 800 ms of pumping.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        // Clears the counts first, so paints from an earlier span, or from a window passing over,
        // cannot satisfy the check.
        counting.reset();
        mw::testing::pumpMessages(milliseconds);
        if (check())
            return true;
    }
    return false;
}

// A press at the knob's centre with only the right button held, as a host sees a context click.
juce::MouseEvent rightPressOn(juce::Component& c)
{
    return mw::testing::mouseEventAt(c, c.getLocalBounds().getCentre().toFloat(),
                                     juce::ModifierKeys::rightButtonModifier);
}
} // namespace

TEST(BandStrip, EveryControlIsBoundToItsBandsParameter)
{
    StripFixture f(2);
    auto& p = f.processor;
    // Band index 2 is named "HI MID".
    EXPECT_EQ(dynamic_cast<juce::Label*>(f.strip.getControl(S::name))->getText(), "HI MID");

    for (const auto& r : allRows())
    {
        const auto* row = &r;
        auto* control = f.strip.getControl(row->slot);
        // Every row's slot must hold a control, and it must be visible because the fixture expands
        // every block.
        ASSERT_NE(control, nullptr) << row->text;
        EXPECT_TRUE(control->isVisible()) << row->text;
        // Rows without a parameter are static captions. The band name is excluded because it shows
        // the band's name rather than the row text.
        if (row->parameter < 0)
        {
            if (row->kind != mw::strip::ControlKind::bandName)
            {
                EXPECT_EQ(dynamic_cast<juce::Label*>(control)->getText(), juce::String(row->text));
            }
            continue;
        }

        // The band-2 instance of the row's parameter, built from its index in the band parameter
        // table.
        const auto id = mw::bandParamId(row->parameter, 2);
        auto& param = parameter(p, id);
        SCOPED_TRACE(id.toStdString());

        // The host moves the parameter: the control follows.
        param.setValueNotifyingHost(param.convertTo0to1(param.convertFrom0to1(0.73f)));
        const float value = param.convertFrom0to1(param.getValue());
        if (auto* slider = dynamic_cast<juce::Slider*>(control))
        {
            // Relative tolerance with a floor of 1e-3. A value of 2000 Hz may differ by 2; a value
            // of 0.4 may differ by 0.001.
            EXPECT_NEAR(slider->getValue(), value, 1e-3 * (double) std::max(1.0f, std::abs(value)));
            if (auto* caption = f.strip.getCaption(row->slot))
            {
                EXPECT_EQ(caption->getText(), juce::String(row->text));
            }
            // The knob moves the parameter.
            slider->setValue(slider->getMinimum(), juce::sendNotificationSync);
            EXPECT_NEAR(param.getValue(), 0.0f, 1e-6f);
        }
        else if (auto* button = dynamic_cast<juce::TextButton*>(control))
        {
            EXPECT_EQ(button->getButtonText(), juce::String(row->text));
            EXPECT_TRUE(button->getClickingTogglesState());
            // A button shows on exactly when the parameter's real value is at least 0.5.
            EXPECT_EQ(button->getToggleState(), value >= 0.5f);
            button->setToggleState(!button->getToggleState(), juce::sendNotificationSync);
            // Flipping the toggle must move the parameter across the 0.5 boundary in the opposite
            // direction.
            EXPECT_EQ(param.getValue() >= 0.5f, value < 0.5f);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*>(control))
        {
            // Item IDs are one-based: choice index i is item ID i + 1, because JUCE reserves ID 0
            // for "nothing selected".
            const auto labels = dynamic_cast<juce::AudioParameterChoice&>(param).choices;
            ASSERT_EQ(box->getNumItems(), labels.size());
            for (int i = 0; i < labels.size(); ++i)
            {
                EXPECT_EQ(box->getItemId(i), i + 1);
                EXPECT_EQ(box->getItemText(i), labels[i]);
            }
            // A real value of 3 must select item ID 4.
            EXPECT_EQ(box->getSelectedId(), juce::roundToInt(value) + 1);
            // Item ID 1 is choice index 0, the first entry.
            box->setSelectedId(1, juce::sendNotificationSync);
            EXPECT_EQ(juce::roundToInt(param.convertFrom0to1(param.getValue())), 0);
        }
        else if (auto* preview = dynamic_cast<mw::LFOShapeDisplay*>(control))
        {
            // The preview shows the shape as a whole choice index.
            EXPECT_EQ(preview->getShape(), juce::roundToInt(value));
        }
        else
        {
            // Every bound row must be a slider, button, combo box or shape preview.
            ADD_FAILURE() << "unexpected control kind";
        }
    }

    // The matrix: ten rows of depth, phase and MULT, bound to the band's target parameters.
    auto& matrix = f.strip.getTargetMatrix();
    // Rows follow the product's order, not the engine's order of LFO targets.
    for (int r = 0; r < mw::layout::kMatrixRows; ++r)
    {
        const auto [label, key] = expectedMatrixRow(r);
        const auto& row = matrix.getRow(r);
        EXPECT_EQ(row.label.getText(), juce::String(label));
        const std::pair<const juce::Slider*, juce::String> bindings[] = {
            {&row.depth, "lfoD_"}, {&row.phase, "lfoP_"}, {&row.mult, "lfoM_"}};
        for (const auto& [slider, prefix] : bindings)
        {
            // Band-2 parameter ID: prefix, target key, then the band index.
            auto& param = parameter(p, prefix + key + "2");
            // Normalized 0.5 is the middle of each range; the slider shows it in real units.
            param.setValueNotifyingHost(0.5f);
            EXPECT_NEAR(slider->getValue(), (double) param.convertFrom0to1(0.5f), 1e-3) << prefix << key;
        }
    }
}

TEST(BandStrip, ChangesFromAnotherThreadShowAtTheNextRefresh)
{
    // Band 1, so the IDs below end in 1.
    StripFixture f(1);
    auto* knob = dynamic_cast<juce::Slider*>(f.strip.getControl(S::drive));
    auto* gate = dynamic_cast<juce::Button*>(f.strip.getControl(S::gateSwitch));
    auto* shape = dynamic_cast<juce::ComboBox*>(f.strip.getControl(S::shape));
    // Row 9 is DRIVE; its depth parameter is the lfoD_drv1 set on the thread.
    auto& depth = f.strip.getTargetMatrix().getRow(9).depth;

    // The thread is joined before any check, so all four writes have finished. Only the strip's
    // own refresh may move the controls.
    std::thread([&] {
        parameter(f.processor, "grainDrive1").setValueNotifyingHost(0.8f);
        parameter(f.processor, "gateOn1").setValueNotifyingHost(1.0f);
        parameter(f.processor, "lfoShape1").setValueNotifyingHost(1.0f);
        parameter(f.processor, "lfoD_drv1").setValueNotifyingHost(0.3f);
    }).join();
    EXPECT_EQ(knob->getValue(), 0.0); // nothing touched the controls on that thread
    EXPECT_FALSE(gate->getToggleState());

    // Runs on the test's thread, which plays the message thread here. It copies every parameter
    // into its control.
    f.strip.refreshParameterViews();
    EXPECT_NEAR(knob->getValue(), 0.8, 1e-6);
    EXPECT_TRUE(gate->getToggleState());
    // Normalized 1.0 selects the last choice, index 5, shown as item ID 6.
    EXPECT_EQ(shape->getSelectedId(), 6); // "Rand"
    EXPECT_NEAR(depth.getValue(), 0.3, 1e-6);
    // The preview receives the same index 5.
    EXPECT_EQ(f.strip.getShapePreview()->getShape(), 5);
    // The refresh sets controls without recording edits, so the undo history stays empty.
    EXPECT_FALSE(f.processor.undoManager.canUndo()); // showing a value is no edit
}

// 37 = 17 band, gate and LFO knobs plus depth and phase for each of the 10 matrix rows.
TEST(BandStrip, ThirtySevenKnobsPerStripTakePartInMidiLearn)
{
    StripFixture f(1);
    const auto& learnables = f.strip.getLearnableControls();
    ASSERT_EQ(learnables.size(), 37u);

    std::vector<juce::String> expected;
    for (const char* id :
         {"bandCenter", "bandWidth", "grainSize", "grainDensity", "grainScatter", "grainPitch",
          "grainPitchSpread", "grainDrive", "grainMix", "bandGain", "feedbackAmt", "grainRevProb",
          "gateDepth", "gateAttack", "gateRelease", "gatePhase", "lfoRate"})
        expected.push_back(juce::String(id) + "1");
    // Matrix entries follow the 17 knobs in row order, depth before phase for each row.
    for (int r = 0; r < (int) std::size(kExpectedMatrixRows); ++r)
    {
        const auto key = expectedMatrixRow(r).second;
        expected.push_back(juce::String("lfoD_") + key + "1");
        expected.push_back(juce::String("lfoP_") + key + "1");
    }
    for (size_t i = 0; i < learnables.size(); ++i)
    {
        // Compares by position, so the order of the learnable list matters as well as its
        // contents.
        EXPECT_EQ(learnables[i].parameterId, expected[i]) << i;
        EXPECT_NE(f.strip.getMenuListener(expected[i]), nullptr) << expected[i];
    }
    // MULT fields take no part.
    EXPECT_EQ(f.strip.getMenuListener("lfoM_ctr1"), nullptr);

    // A strip built without a MIDI-learn manager.
    StripFixture without(1, false);
    EXPECT_EQ(without.strip.getMenuListener("bandCenter1"), nullptr);
    // Refreshing indicators without a manager must leave the knobs without any controller mark.
    without.strip.refreshMidiIndicators();
    EXPECT_FALSE(without.strip.getLearnableControls()[0].slider->getProperties().contains("midiCC"));
}

TEST(BandStrip, ARightPressNeitherMovesAKnobNorOpensAGesture)
{
    // Band 0, Mix knob. A right press is followed by a drag 40 px upward, the direction that would
    // raise a left-dragged knob.
    StripFixture f(0);
    auto* knob = dynamic_cast<juce::Slider*>(f.strip.getControl(S::mix));
    ASSERT_NE(knob, nullptr);
    const double before = knob->getValue();
    int drags = 0;
    knob->onDragStart = [&] { ++drags; };
    auto press = rightPressOn(*knob);
    knob->mouseDown(press);
    knob->mouseDrag(press.withNewPosition(press.position - juce::Point<float>(0.0f, 40.0f)));
    knob->mouseUp(press);
    // Exact equality: not even a small step is allowed.
    EXPECT_EQ(knob->getValue(), before);
    // No drag start means no gesture reached the host.
    EXPECT_EQ(drags, 0);
}

TEST(BandStrip, CollapsingABlockHidesEveryControlOfIt)
{
    // Band 3. Each collapse is checked for hiding its own block while leaving the others alone.
    StripFixture f(3);
    const auto visible = [&](S slot) { return f.strip.getControl(slot)->isVisible(); };

    f.strip.setBandsExpanded(false);
    EXPECT_FALSE(visible(S::name));
    EXPECT_FALSE(visible(S::power));
    EXPECT_FALSE(visible(S::reverse));
    EXPECT_FALSE(f.strip.getCaption(S::reverse)->isVisible());
    // The gate header stays visible while only the band block is collapsed.
    EXPECT_TRUE(visible(S::gateTitle));

    f.strip.setLfoExpanded(false);
    EXPECT_FALSE(visible(S::preview));
    EXPECT_FALSE(visible(S::multHeader));
    for (int r = 0; r < mw::layout::kMatrixRows; ++r)
    {
        const auto& row = f.strip.getTargetMatrix().getRow(r);
        EXPECT_FALSE(row.label.isVisible() || row.depth.isVisible() || row.phase.isVisible() ||
                     row.mult.isVisible());
    }
    // The gate block is untouched by collapsing the LFO block.
    EXPECT_TRUE(visible(S::gateDepth));

    f.strip.setGateExpanded(false);
    // With every block collapsed, the required height is 60 px.
    f.strip.setSize(215, mw::BandStrip::getRequiredHeight(false, false, false));
    EXPECT_EQ(f.strip.getHeight(), 60);
    EXPECT_FALSE(visible(S::gateDepth));
    // Collapsed panels get empty bounds, so nothing is painted for them.
    EXPECT_TRUE(f.strip.getGatePanel().isEmpty());
    EXPECT_TRUE(f.strip.getLfoPanel().isEmpty());

    // Collapsed, the strip paints only its background and accent bar.
    const auto image = f.snapshot();
    // Mid-height of the collapsed strip shows only the body colour.
    EXPECT_TRUE(near(image.getPixelAt(100, 30), juce::Colour(0xFF1E1E1E), 1));
    // y = 3 lies inside the accent bar at the top.
    EXPECT_TRUE(near(image.getPixelAt(100, 3), juce::Colour(0xFFB871FF), 2));

    f.strip.setBandsExpanded(true);
    EXPECT_TRUE(visible(S::name) && visible(S::center));
}

TEST(BandStrip, TypedMultTextIsReadAsAFractionWithinTheParametersRange)
{
    // Row 3 is PITCH; its MULT field is bound to lfoM_pit0.
    StripFixture f(0);
    auto& mult = f.strip.getTargetMatrix().getRow(3).mult;
    auto& param = parameter(f.processor, "lfoM_pit0");
    // The slider's text box; typing there goes through the slider's text-to-value path.
    auto* box = mw::testing::textBoxOf(mult);
    ASSERT_NE(box, nullptr);

    struct Case
    {
        const char* typed;
        float value;
    };
    // Values clamp to the range: 128 becomes 64 and -2 becomes 0. A zero divisor yields 0. 1/3 is
    // expected at 0.333 within 1e-4, not at 1/3.
    const Case cases[] = {{"1/4", 0.25f}, {"3 / 2", 1.5f}, {"128", 64.0f}, {"0.5", 0.5f},
                          {"-2", 0.0f},   {"2", 2.0f},     {"1/0", 0.0f},  {"1/3", 0.333f}};
    for (const auto& c : cases)
    {
        // A synchronous notification applies the text before the parameter is read on the next
        // line.
        box->setText(c.typed, juce::sendNotificationSync); // what typing into the field does
        EXPECT_NEAR(param.convertFrom0to1(param.getValue()), c.value, 1e-4f) << c.typed;
    }
}

TEST(BandStrip, PaintsDimmedWhenOffAndTintedWhenFrozen)
{
    // Band 0 is drawn with the accent 0xFFFFD42A.
    StripFixture f(0);
    const juce::Colour accent(0xFFFFD42A), strip(0xFF1E1E1E);
    auto& enabled = parameter(f.processor, "bandEnabled0");
    auto& freeze = parameter(f.processor, "grainFreeze0");

    const auto on = f.snapshot();
    // (100, 16) lies in the body below the bar; y 500 and 900 at x 7 fall inside the gate and LFO
    // panels.
    EXPECT_TRUE(near(on.getPixelAt(100, 16), strip, 1));
    EXPECT_EQ(on.getPixelAt(100, 16).getAlpha(), 255);
    EXPECT_TRUE(near(on.getPixelAt(100, 3), accent, 2));
    EXPECT_TRUE(near(on.getPixelAt(7, 500), juce::Colour(0xFF0A0A0A), 1)); // gate panel
    EXPECT_TRUE(near(on.getPixelAt(7, 900), juce::Colour(0xFF0A0A0A), 1)); // LFO panel

    // The strip reads freeze straight from the parameter; no refresh call is needed before the
    // snapshot.
    freeze.setValueNotifyingHost(1.0f);
    ASSERT_TRUE(f.strip.isFrozen());
    const auto frozen = f.snapshot();
    EXPECT_TRUE(
        near(frozen.getPixelAt(100, 16), strip.overlaidWith(accent.withAlpha((juce::uint8) 0x1A)), 2));
    EXPECT_TRUE(near(frozen.getPixelAt(100, 3), accent.brighter(0.4f), 2));

    // Off: dimmed to 35 %, no tint even while frozen, the bar faint; the controls stay enabled.
    enabled.setValueNotifyingHost(0.0f);
    ASSERT_FALSE(f.strip.isBandEnabled());
    const auto off = f.snapshot();
    // Dimmed to 35 %: 0.35 × 255 ≈ 89.
    EXPECT_NEAR(off.getPixelAt(100, 16).getAlpha(), 89, 2);
    EXPECT_TRUE(near(off.getPixelAt(100, 16), strip, 2));
    // The faint bar has alpha 0x4C = 76 over the dimmed body of alpha 89: 76 + 179 × 89 / 255 = 76
    // + 62 = 138.
    EXPECT_NEAR(off.getPixelAt(100, 3).getAlpha(), 0x4C + (255 - 0x4C) * 89 / 255, 3); // over the dimmed body
    EXPECT_LT(off.getPixelAt(7, 500).getAlpha(), 200);
    EXPECT_TRUE(f.strip.getControl(S::center)->isEnabled());
    // The knobs are still drawn in full.
    EXPECT_GT(countNear(off, {35, 58, 43, 43}, juce::Colour(0xFF2A2A2A), 4), 20);
}

TEST(BandStrip, KnobsShowTheirControllerAndTheKnobWaitingForOne)
{
    StripFixture f(0);
    auto& manager = f.processor.midiLearn;
    // Both knobs are at full value, so their arcs reach 12 o'clock and the probe points below fall
    // on the arc.
    parameter(f.processor, "grainMix0").setValueNotifyingHost(1.0f);
    parameter(f.processor, "grainDrive0").setValueNotifyingHost(1.0f);
    manager.beginLearning("grainMix0");
    // CC 74 on channel 0 completes the learning of grainMix0.
    manager.processControllerChange(74, 0, f.processor.parameters);
    // A second learn leaves grainSize0 waiting, with no controller yet.
    manager.beginLearning("grainSize0");
    // Indicators are not pushed to the knobs; the strip copies them into component properties only
    // here.
    f.strip.refreshMidiIndicators();

    auto* mix = f.strip.getControl(S::mix);
    auto* drive = f.strip.getControl(S::drive);
    auto* size = f.strip.getControl(S::size);
    EXPECT_EQ((int) mix->getProperties()["midiCC"], 74);
    EXPECT_FALSE((bool) mix->getProperties()["midiLearning"]);
    // -1 marks a knob with no controller.
    EXPECT_EQ((int) drive->getProperties()["midiCC"], -1);
    EXPECT_TRUE((bool) size->getProperties()["midiLearning"]);

    // Mix and Drive are full: their arcs pass over 12 o'clock, Mix paler; Mix has its badge.
    const juce::Colour accent(0xFFFFD42A);
    const auto pale = accent.interpolatedWith(juce::Colours::white, 0.55f);
    const auto image = f.snapshot();
    const auto arcTop = [](juce::Component* knob) {
        // 21 px right and 3 px down from the knob's corner is the top of the arc.
        return juce::Point<int>(knob->getX() + 21, knob->getY() + 3);
    };
    EXPECT_TRUE(near(image.getPixelAt(arcTop(mix).x, arcTop(mix).y), pale, 10));
    EXPECT_TRUE(near(image.getPixelAt(arcTop(drive).x, arcTop(drive).y), accent, 10));
    const auto badgeArea = [](juce::Component* knob) {
        // The strip under the arc where the controller number is drawn.
        return juce::Rectangle<int>(knob->getX() + 8, knob->getY() + 36, 28, 7);
    };
    EXPECT_GT(countNear(image, badgeArea(mix), pale, 60), 3);
    EXPECT_EQ(countNear(image, badgeArea(drive), pale, 60), 0);

    // The waiting knob's ring shows where the knob leaves room for it, pulsing once a second: at
    // its brightest a quarter into the second, gone three quarters into it.
    const auto ringAt = [&](int millisecond) {
        // An injected clock fixes the pulse phase. The brightest point comes 250 ms into a second,
        // and the ring is gone at 750 ms.
        f.lookAndFeel.clock = [millisecond] { return juce::Time((juce::int64) millisecond); };
        return countNear(f.snapshot(), {size->getX() + 2, size->getY() + 2, 8, 8}, accent, 90);
    };
    EXPECT_GT(ringAt(250), 0);
    EXPECT_EQ(ringAt(750), 0);

    // Cleared and no longer waiting: plain again.
    manager.clearAllMappings();
    f.strip.refreshMidiIndicators();
    EXPECT_EQ((int) mix->getProperties()["midiCC"], -1);
    EXPECT_FALSE((bool) size->getProperties()["midiLearning"]);
    EXPECT_TRUE(near(f.snapshot().getPixelAt(arcTop(mix).x, arcTop(mix).y), accent, 10));
}

TEST(BandStrip, EverySliderShowsItsValueByTheSharedRule)
{
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispEditorContent content(processor);
    // The first strip of a full editor content, so formatting comes from the editor's own setup.
    auto& strip = content.getStrip(0);
    struct Case
    {
        const char* what;
        juce::Slider* slider;
        double value;
        const char* shown;
    };
    // Decimals differ with magnitude: 200 shows one decimal, -12 shows two, and 0, 1 and 0.25 show
    // three.
    const Case cases[] = {
        {"input", &content.getInSlider(), 0.0, "0.000"},
        {"mix", &content.getMixSlider(), 1.0, "1.000"},
        {"centre", dynamic_cast<juce::Slider*>(strip.getControl(S::center)), 200.0, "200.0"},
        {"gain", dynamic_cast<juce::Slider*>(strip.getControl(S::gain)), -12.0, "-12.00"},
        {"MULT", &strip.getTargetMatrix().getRow(0).mult, 0.25, "0.250"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.slider, nullptr);
        EXPECT_EQ(c.slider->getTextFromValue(c.value), c.shown);
    }
    // What the knob's box shows now, not only after the next change.
    auto* box = mw::testing::textBoxOf(*strip.getControl(S::center));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "200.0");
}

TEST(BandStrip, ABandSwitchedOffOnTheAudioThreadIsDimmedWithoutAllocatingThere)
{
    // Needs a real window, because repaints are counted through the message loop.
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    WindowFixture f;
    auto& strip = f.editor->getContent().getStrip(1);
    CountingLookAndFeel counting;
    strip.setLookAndFeel(&counting);
    auto& enabled = parameter(f.processor, "bandEnabled1");

    // The message queue grows its storage the first time anything is posted from another thread.
    std::thread([&] { parameter(f.processor, "grainMix3").setValueNotifyingHost(0.5f); }).join();
    mw::testing::pumpMessages(300);
    // A strip repaints only on a change; an idle span must draw no labels.
    EXPECT_TRUE(inSomeSpan(counting, 200, [&] { return counting.labelPaints == 0; }))
        << "an idle strip repaints nothing";
    counting.reset();

    // Starts nonzero, so the check passes only once the thread has stored the counter's reading.
    std::size_t allocations = 1;
    std::thread([&] {
        mw::testing::ScopedAllocationCounter counter;
        // Runs on a thread other than the message thread, as a host's audio thread would.
        enabled.setValueNotifyingHost(0.0f);
        allocations = counter.count();
    }).join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(strip.isBandEnabled());

    // The repaint was posted to the message thread, which paints the strip dimmed.
    EXPECT_TRUE(mw::testing::pumpUntil([&] { return counting.labelPaints > 0; }, 2000)) << "not repainted";
    // The power button follows the parameter too.
    EXPECT_FALSE(dynamic_cast<juce::Button*>(strip.getControl(S::power))->getToggleState());
    // Detached before counting is destroyed at the end of the scope.
    strip.setLookAndFeel(nullptr);
}

TEST(BandStrip, OnlyAKnobWaitingForAControllerIsRepaintedWhileIdle)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    WindowFixture f;
    auto& strip = f.editor->getContent().getStrip(2);
    CountingLookAndFeel counting;
    strip.setLookAndFeel(&counting);
    mw::testing::pumpMessages(200);

    // With no knob waiting, a quiet span draws no knobs.
    EXPECT_TRUE(inSomeSpan(counting, 300, [&] { return counting.knobPaints == 0; }));

    // The waiting knob pulses, and it alone is drawn again and again.
    f.processor.midiLearn.beginLearning("grainMix2");
    // Band 2's Mix knob is the one set waiting.
    const std::set<juce::Slider*> mixOnly{dynamic_cast<juce::Slider*>(strip.getControl(S::mix))};
    // More than five paints in 500 ms, all of the Mix knob, shows the pulse redraws only that
    // knob.
    EXPECT_TRUE(inSomeSpan(counting, 500,
                           [&] { return counting.knobPaints > 5 && counting.knobsPainted == mixOnly; }))
        << counting.knobPaints << " paints of " << counting.knobsPainted.size() << " knobs";

    f.processor.midiLearn.cancelLearning();
    // Lets any repaint already posted before the cancel be drained.
    mw::testing::pumpMessages(150);
    EXPECT_TRUE(inSomeSpan(counting, 300, [&] { return counting.knobPaints == 0; }));
    strip.setLookAndFeel(nullptr);
}

TEST(BandStrip, ClosingWithAMenuOpenOrWhileABandIsAutomatedIsSafe)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    {
        WindowFixture f;
        auto& strip = f.editor->getContent().getStrip(0);
        auto* knob = strip.getControl(S::mix);
        // The menu listener opens the knob's popup menu on a right press.
        strip.getMenuListener("grainMix0")->mouseDown(rightPressOn(*knob));
        mw::testing::pumpMessages(100);
        // The editor goes away while its popup menu is still open.
        f.close(); // the menu is still open
        mw::testing::pumpMessages(200);
        juce::PopupMenu::dismissAllActiveMenus();
        mw::testing::pumpMessages(50);
        // Closing the menu picked no entry, so learning never began.
        EXPECT_TRUE(f.processor.midiLearn.getLearningParameterId().isEmpty());
    }

    // A host automating power, freeze and the LFO shape from its audio thread while the editor
    // opens and closes.
    mw::MottlewispAudioProcessor processor;
    std::atomic<bool> running{true};
    // Flips the four parameters between 0 and 1 every 200 µs from its own thread.
    std::thread automation([&] {
        int i = 0;
        while (running)
        {
            for (const char* id : {"bandEnabled0", "grainFreeze1", "lfoShape2", "bandEnabled3"})
                processor.parameters.getParameter(id)->setValueNotifyingHost((float) (i % 2));
            ++i;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Six editors are built and destroyed, each living through 60 ms of message pumping while the
    // automation runs.
    for (int round = 0; round < 6; ++round)
    {
        mw::MottlewispAudioProcessorEditor editor(processor);
        mw::testing::pumpMessages(60);
    }
    // The thread is stopped and joined before the final editor, so the parameters stay fixed while
    // they are compared.
    running = false;
    automation.join();

    // A strip made afterwards starts from where the automation left the parameters.
    mw::MottlewispAudioProcessorEditor editor(processor);
    for (int band : {0, 3})
        EXPECT_EQ(editor.getContent().getStrip(band).isBandEnabled(),
                  processor.parameters.getParameter("bandEnabled" + juce::String(band))->getValue() >= 0.5f);
    EXPECT_EQ(editor.getContent().getStrip(1).isFrozen(),
              processor.parameters.getParameter("grainFreeze1")->getValue() >= 0.5f);
}

// Each slot of a block holds exactly one control: the parameter the model places there, or a
// part of the strip's own. A parameter placed in no block's slot would be missing from the strip.
TEST(BandStrip, EverySlotHoldsOneControlAndEveryPlacedParameterHasOne)
{
    // Slot number mapped to how many rows place a control there.
    std::map<int, int> owners;
    std::set<int> shownParameters;
    for (const auto& row : allRows())
    {
        ++owners[(int) row.slot];
        if (row.parameter >= 0)
            shownParameters.insert(row.parameter);
    }
    // S::count is one past the last slot; every slot below it needs exactly one owner.
    for (int slot = 0; slot < (int) S::count; ++slot)
        EXPECT_EQ(owners[slot], 1) << "slot " << slot;

    const auto& table = mw::bandParameterTable();
    for (int i = 0; i < mw::kNumBandParams; ++i)
    {
        // A table entry whose slot is S::count sits in no block; every other entry must appear in
        // exactly one row.
        const bool placed = table[(size_t) i].strip.slot != S::count;
        EXPECT_EQ(shownParameters.count(i) == 1, placed) << table[(size_t) i].baseId;
        // What the strip shows of a parameter explains itself.
        if (placed)
        {
            // Placed parameters need help text; unplaced ones are not checked.
            EXPECT_TRUE(table[(size_t) i].help.isNotEmpty()) << table[(size_t) i].baseId;
        }
    }
}
