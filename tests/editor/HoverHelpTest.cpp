// Hover help: where the box goes, which text shows, and that it never gets in the way.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "support/EditorWindow.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <set>

using S = mw::layout::StripSlot;
using R = juce::Rectangle<int>;

namespace
{
// Deriving from `ForgetUiSettings` clears the remembered settings first, because base classes are
// built before members. The constructor makes the content visible and turns help on, so each hover
// can show a box.
struct Fixture : mw::testing::ForgetUiSettings
{
    Fixture() : content(processor)
    {
        content.setVisible(true);
        content.getHelpButton().setToggleState(true, juce::sendNotificationSync);
    }

    // Hovers the component under a point of the content, as the mouse would report it.
    void hoverAt(juce::Point<int> p) { content.updateHover(content.getComponentAt(p), p); }

    mw::MottlewispAudioProcessor processor;
    mw::MottlewispEditorContent content;
};

juce::Point<int> centreIn(juce::Component& content, juce::Component& c)
{
    // Converts the centre of `c` from its own coordinates into those of `content`.
    return content.getLocalPoint(&c, c.getLocalBounds().getCentre());
}

// The expected text for a strip's CENTER knob, shared by the knob and its text box.
const juce::String kCenter = "CENTER - this band's filter center frequency. Right-click to assign MIDI CC.";
} // namespace

TEST(HoverHelp, TheBoxFollowsThePointerAndKeepsClearOfTheEdges)
{
    Fixture f;
    auto& c = f.content;
    const int W = c.getWidth(), H = c.getHeight();

    // Over the title: the product's line, 16 right and 20 below the pointer.
    c.updateHover(&c, {100, 20});
    // Hovering the content itself at the title's area gives the product line. The box opens 16
    // right and 20 below the pointer: (100,20) puts it at (116,40).
    EXPECT_EQ(c.getHelpText(), "Mottlewisp - stereo 4-band multiband granular processor.");
    EXPECT_EQ(c.getHelpBox().getPosition(), juce::Point<int>(116, 40));
    EXPECT_TRUE(c.getHelpOverlay().isShowingBox());

    // Over the logo, near the right edge: the box opens to the left of the pointer.
    c.updateHover(&c, {W - 40, 20});
    EXPECT_EQ(c.getHelpText(), "QUIVEN - manufacturer branding.");
    // Near the right edge, the box flips so that its right edge is 16 left of the pointer.
    EXPECT_EQ(c.getHelpBox().getRight(), W - 40 - 16);

    // Over the content between controls: nothing.
    c.updateHover(&c, {400, 20});
    // Between header controls there is no text, the box is empty, and the overlay shows nothing.
    EXPECT_TRUE(c.getHelpText().isEmpty());
    EXPECT_TRUE(c.getHelpBox().isEmpty());
    EXPECT_FALSE(c.getHelpOverlay().isShowingBox());

    // Near the bottom (the MIX slider in the footer): above the pointer.
    const auto mix = centreIn(c, c.getMixSlider());
    f.hoverAt(mix);
    EXPECT_EQ(c.getHelpText(), "MIX - wet/dry blend of the whole granular effect.");
    // Near the bottom, the box flips above, with its bottom 20 above the pointer.
    EXPECT_EQ(c.getHelpBox().getBottom(), mix.y - 20);

    // Anywhere over a control with the longest text, the box stays 4 pixels inside the content.
    for (int y = 0; y < H; y += 23)
        for (int x = 0; x < W; x += 37)
        {
            // LIMIT's text is the longest, so its box is the hardest to fit. The grid samples
            // every 37 px across and every 23 px down.
            c.updateHover(&c.getLimitButton(), {x, y});
            const auto box = c.getHelpBox();
            ASSERT_FALSE(box.isEmpty());
            // Every box must lie inside the content shrunk by 4 on each side.
            EXPECT_TRUE(R(4, 4, W - 8, H - 8).contains(box)) << x << "," << y << ": " << box.toString();
        }

    // Moving within one control moves the box; the text stays laid out.
    c.updateHover(&c.getLimitButton(), {300, 300});
    const auto first = c.getHelpBox();
    c.updateHover(&c.getLimitButton(), {310, 305});
    // A move of (10,5) over the same control shifts the box by exactly (10,5), so the text is not
    // laid out again at a new size.
    EXPECT_EQ(c.getHelpBox(), first.translated(10, 5));
}

TEST(HoverHelp, TheTitleAndTheLogoAreFoundByTheirAreasInTheHeader)
{
    Fixture f;
    auto& c = f.content;
    const int W = c.getWidth();
    const juce::String title = "Mottlewisp - stereo 4-band multiband granular processor.";
    const juce::String logo = "QUIVEN - manufacturer branding.";
    struct Case
    {
        juce::Point<int> at;
        juce::String text;
    };
    // On the left, the title area spans x 0..179 and y 0..43 inclusive. On the right, the logo
    // spans W-90..W-11. One step outside either rectangle, including y 44 and negative
    // coordinates, gives no text.
    const Case cases[] = {
        {{0, 0}, title},     {{179, 43}, title},   {{180, 20}, ""},    {{100, 44}, ""},
        {{W - 90, 0}, logo}, {{W - 11, 43}, logo}, {{W - 10, 20}, ""}, {{W - 91, 20}, ""},
        {{W - 50, 44}, ""},  {{-1, 20}, ""},       {{100, -1}, ""},
    };
    for (const auto& k : cases)
    {
        // The content itself is passed as the hovered component, so the text comes only from the
        // area the point falls in.
        c.updateHover(&c, k.at);
        EXPECT_EQ(c.getHelpText(), k.text) << k.at.toString();
    }
}

TEST(HoverHelp, TextsComeFromTheControlOrWhatItIsPartOf)
{
    Fixture f;
    auto& c = f.content;
    auto& strip = c.getStrip(2);
    auto* centre = strip.getControl(S::center);

    struct Case
    {
        const char* what;
        juce::Component* hovered;
        juce::String text;
    };
    // A knob's text box takes the knob's text, but captions, titles and the strip itself have
    // none. A MULT field combines its row's target text with the MULT explanation, and row 3 is
    // PITCH.
    const Case cases[] = {
        {"a knob", centre, kCenter},
        {"a knob's text box", mw::testing::textBoxOf(*centre), kCenter},
        {"a knob's caption", strip.getCaption(S::center), ""},
        {"the division caption", strip.getControl(S::grainDivCaption), ""},
        {"a master caption", nullptr, ""}, // filled below
        {"the spectrum", &c.getSpectrum(), "Real-time spectrum analyzer with draggable band regions."},
        {"a MULT field", &strip.getTargetMatrix().getRow(3).mult,
         "PITCH - LFO modulation of grain pitch. MULT field - rate multiplier for this target only, 0-64x "
         "this "
         "LFO's rate (0 = no modulation). Type a decimal (\"0.25\") or a fraction (\"1/4\")."},
        {"a combo box's text", mw::testing::textBoxOf(*strip.getControl(S::shape)), ""},
        {"the strip itself", &strip, ""},
    };
    for (const auto& k : cases)
    {
        auto* hovered = k.hovered;
        // The OUT caption is found among the content's direct children by its label text, and it
        // has no help of its own.
        if (juce::String(k.what) == "a master caption")
            for (auto* child : c.getChildren())
                if (auto* label = dynamic_cast<juce::Label*>(child);
                    label != nullptr && label->getText() == "OUT")
                    hovered = label;
        if (juce::String(k.what) == "a combo box's text")
        {
            // The combo box's first child takes the combo's SHAPE text, while other pieces of the
            // strip take none.
            hovered = strip.getControl(S::shape)->getChildComponent(0);
            ASSERT_NE(hovered, nullptr);
            c.updateHover(hovered, {300, 300});
            EXPECT_EQ(c.getHelpText(), "SHAPE - the LFO waveform.") << k.what;
            continue;
        }
        ASSERT_NE(hovered, nullptr) << k.what;
        c.updateHover(hovered, {300, 300});
        EXPECT_EQ(c.getHelpText(), k.text) << k.what;
        // A box appears exactly when there is text to show.
        EXPECT_EQ(c.getHelpBox().isEmpty(), k.text.isEmpty()) << k.what;
    }

    // Off: the box goes at once, and nothing shows until help is on again and the pointer moves.
    c.updateHover(centre, {300, 300});
    ASSERT_TRUE(c.getHelpOverlay().isShowingBox());
    // Turning help off hides the box at once.
    c.getHelpButton().setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(c.isHelpActive());
    EXPECT_FALSE(c.getHelpOverlay().isShowingBox());
    c.updateHover(centre, {300, 300});
    // While help is off, hovering sets no box.
    EXPECT_TRUE(c.getHelpBox().isEmpty());
    c.getHelpButton().setToggleState(true, juce::sendNotificationSync);
    // Turning help back on does not bring the old box back; only the next hover does.
    EXPECT_TRUE(c.getHelpBox().isEmpty());
    c.updateHover(centre, {300, 300});
    EXPECT_FALSE(c.getHelpBox().isEmpty());
}

TEST(HoverHelp, EveryStripControlHasItsText)
{
    // The texts as the product describes them, written out here on their own.
    const std::pair<S, const char*> strip[] = {
        {S::name, "Band name."},
        {S::power, "PWR - enables or disables this band entirely."},
        {S::center, "CENTER - this band's filter center frequency. Right-click to assign MIDI CC."},
        {S::width, "BW % - this band's filter bandwidth. Right-click to assign MIDI CC."},
        {S::size, "SIZE - grain length. Right-click to assign MIDI CC."},
        {S::density,
         "DENSITY - grain spawn rate in grains/second, independent of SIZE. Right-click to assign MIDI CC."},
        {S::scatter, "SCATTER - randomizes grain trigger timing for a smeared, granular texture. Right-click "
                     "to assign MIDI CC."},
        {S::pitch, "PITCH - grain playback pitch, in semitones. Right-click to assign MIDI CC."},
        {S::spread, "SPREAD - randomizes each grain's pitch around PITCH. Right-click to assign MIDI CC."},
        {S::drive, "DRIVE - saturation drive applied inside each grain. Right-click to assign MIDI CC."},
        {S::mix, "MIX - wet/dry blend of the granular engine for this band. Right-click to assign MIDI CC."},
        {S::gain, "GAIN - this band's output level. Right-click to assign MIDI CC."},
        {S::bleed,
         "BLEED - feeds this band's output back into its own granular input. Right-click to assign MIDI CC."},
        {S::reverse, "REVERSE - probability (0-100%) that any given grain plays backwards; each grain rolls "
                     "independently. Right-click to assign MIDI CC."},
        {S::freeze, "FRZ - freezes the grain buffer, looping the currently captured audio."},
        {S::grainSync, "SYNC - locks grain SIZE to the host tempo via DIV instead of running free."},
        {S::grainDiv, "DIV - the rhythmic division used when SYNC is on."},
        {S::gateSwitch, "GATE - enables the stutter gate for this band."},
        {S::gateDiv, "DIV - the rhythmic division the gate cycles at."},
        {S::gateDepth, "DEPTH - how far the gate ducks the signal. Right-click to assign MIDI CC."},
        {S::gateAttack, "ATTACK - gate open time. Right-click to assign MIDI CC."},
        {S::gateRelease, "RELEASE - gate close time. Right-click to assign MIDI CC."},
        {S::gatePhase,
         "PHASE - offsets the gate cycle's start point within its division. Right-click to assign MIDI CC."},
        {S::lfoSwitch, "ON - enables this band's LFO."},
        {S::lfoSync, "SYNC - locks the LFO rate to the host tempo via DIV instead of running free."},
        {S::shape, "SHAPE - the LFO waveform."},
        {S::lfoDiv, "DIV - the rhythmic division used when the LFO is synced."},
        {S::rate, "HZ - free-running LFO rate. Right-click to assign MIDI CC."},
        {S::preview, "Live preview of the selected LFO shape."},
    };
    // One entry per target-matrix row, in row order. Each row's depth, phase and MULT texts are
    // this text plus the matching suffix, and each suffix starts with its own space.
    const char* targets[] = {
        "CENTER - LFO modulation of this band's filter center frequency.",
        "WIDTH - LFO modulation of this band's filter bandwidth.",
        "MIX - LFO modulation of the granular wet/dry mix.",
        "PITCH - LFO modulation of grain pitch.",
        "SCATTER - LFO modulation of grain scatter.",
        "SIZE - LFO modulation of grain size.",
        "DENSITY - LFO modulation of grain spawn rate.",
        "GT PHASE - LFO modulation of the gate's cycle phase.",
        "REVERSE - LFO modulation of the per-grain reverse probability.",
        "DRIVE - LFO modulation of grain drive/saturation.",
    };
    const juce::String depth = " DEPTH knob - right-click to assign MIDI CC.";
    const juce::String phase =
        " PHASE knob (this target's own phase offset within the LFO cycle) - right-click to assign MIDI CC.";
    const juce::String mult =
        " MULT field - rate multiplier for this target only, 0-64x this LFO's rate (0 = no "
        "modulation). Type a decimal (\"0.25\") or a fraction (\"1/4\").";
    // These caption, title and header slots must have no registered help.
    const S unregistered[] = {S::grainDivCaption, S::gateTitle,   S::gateDivCaption,
                              S::lfoTitle,        S::rateCaption, S::lfoDivCaption,
                              S::depthHeader,     S::phaseHeader, S::multHeader};

    Fixture f;
    for (int band = 0; band < 4; ++band)
    {
        auto& s = f.content.getStrip(band);
        // Each of the 29 slots is checked against its text on every band.
        for (const auto& [slot, text] : strip)
            EXPECT_EQ(f.content.getRegisteredHelp(s.getControl(slot)), juce::String(text))
                << band << " " << text;
        for (auto slot : unregistered)
            EXPECT_TRUE(f.content.getRegisteredHelp(s.getControl(slot)).isEmpty())
                << band << " " << (int) slot;
        for (int row = 0; row < 10; ++row)
        {
            auto& r = s.getTargetMatrix().getRow(row);
            EXPECT_EQ(f.content.getRegisteredHelp(&r.depth), targets[row] + depth) << band << " " << row;
            EXPECT_EQ(f.content.getRegisteredHelp(&r.phase), targets[row] + phase) << band << " " << row;
            EXPECT_EQ(f.content.getRegisteredHelp(&r.mult), targets[row] + mult) << band << " " << row;
            // A row's label has no text, only its three editable controls do.
            EXPECT_TRUE(f.content.getRegisteredHelp(&r.label).isEmpty());
        }
        EXPECT_TRUE(f.content.getRegisteredHelp(s.getCaption(S::center)).isEmpty());
    }
    // The LIMIT, Undo and tempo texts are checked once, since there is only one of each in the
    // content.
    EXPECT_EQ(
        f.content.getRegisteredHelp(&f.content.getLimitButton()),
        "LIMIT - zero-latency soft-clip ceiling on each band's output (also tames what's fed into cross-band "
        "feedback). Off passes each band's raw, uncapped peaks.");
    EXPECT_EQ(f.content.getRegisteredHelp(&f.content.getUndoButton()),
              "Undo the last edit (in-plugin - independent of host undo, so it also covers RESET and preset "
              "loads).");
    EXPECT_EQ(f.content.getRegisteredHelp(&f.content.getTempoLabel()),
              "Current host tempo. All BPM-sync features derive their timing from this value.");
}

// The master row's controls explain themselves; none of them is bound to MIDI controllers, so none
// says how to bind one.
TEST(HoverHelp, EveryMasterControlHasItsText)
{
    Fixture f;
    auto& c = f.content;
    const std::pair<juce::Component*, const char*> master[] = {
        {&c.getInSlider(), "IN - input gain before the band filters."},
        {&c.getOutSlider(), "OUT - final output level after the band sum."},
        {&c.getMixSlider(), "MIX - wet/dry blend of the whole granular effect."},
        {&c.getLimitButton(),
         "LIMIT - zero-latency soft-clip ceiling on each band's output (also tames what's fed "
         "into cross-band feedback). Off passes each band's raw, uncapped peaks."},
    };
    // None of the four master texts mentions binding a controller.
    for (const auto& [component, text] : master)
        EXPECT_EQ(c.getRegisteredHelp(component), juce::String(text));
}

// Hover help says how to bind a controller on exactly the controls MIDI learn can bind.
TEST(HoverHelp, OnlyTheControlsMidiLearnCanBindSayHow)
{
    Fixture f;
    for (int band = 0; band < mw::kNumBands; ++band)
    {
        auto& strip = f.content.getStrip(band);
        std::set<juce::Component*> learnable;
        // The learnable set holds the sliders MIDI learn can bind, and it is compared with each
        // registered help text below.
        for (const auto& control : strip.getLearnableControls())
            learnable.insert(control.slider);
        const auto texts = strip.getHelpTexts();
        ASSERT_FALSE(texts.empty());
        for (const auto& [component, text] : texts)
        {
            EXPECT_EQ(f.content.getRegisteredHelp(component), text);
            // `containsIgnoreCase` matters here: strip knobs say "Right-click" while target knobs
            // say "right-click". The rule is that a text mentions binding exactly when its
            // component is in the learnable set.
            EXPECT_EQ(text.containsIgnoreCase("right-click to assign MIDI CC"),
                      learnable.count(component) == 1)
                << band << " " << text;
        }
    }
}

TEST(HoverHelp, ClicksReachTheControlsUnderTheBoxAndADragLeavesItInPlace)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    mw::testing::EditorWindow w;
    auto& c = w.content();
    auto* peer = w.editor->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto send = [&](juce::Point<int> contentPoint, juce::ModifierKeys mods) {
        // `send` turns a content point into the peer's coordinates and delivers a raw mouse event.
        // With no modifiers the event is a move; with the left button held it is a press or drag.
        const auto at = peer->getComponent().getLocalPoint(&c, contentPoint.toFloat());
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);

    c.getHelpButton().setToggleState(true, juce::sendNotificationSync);
    ASSERT_TRUE(c.isHelpActive());

    // The pointer over the Reverse knob of the Low band: its box covers the SYNC toggle.
    auto& strip = c.getStrip(0);
    const auto reverse = centreIn(c, *strip.getControl(S::reverse));
    send(reverse, {});
    ASSERT_TRUE(c.getHelpOverlay().isShowingBox());
    const auto sync = centreIn(c, *strip.getControl(S::grainSync));
    // The box over the Reverse knob covers the centre of the SYNC toggle. Hit-testing still
    // returns the toggle, so the box does not catch the pointer.
    ASSERT_TRUE(c.getHelpBox().contains(sync));
    EXPECT_EQ(c.getComponentAt(sync), strip.getControl(S::grainSync));

    send(sync, {});
    const auto boxOverSync = c.getHelpBox();
    // A move, a press and a release at SYNC toggle `grainSync0` on, and the test waits up to 5
    // seconds for the value to reach 1.
    send(sync, left);
    send(sync, {});
    EXPECT_TRUE(mw::testing::pumpUntil(
        [&] { return w.processor.parameters.getParameter("grainSync0")->getValue() == 1.0f; }, 5000));

    // Pressing and dragging a knob: the box stays until the next move without a button.
    const auto centre = centreIn(c, *strip.getControl(S::center));
    send(centre, {});
    const auto boxOverKnob = c.getHelpBox();
    // The box over the knob must differ from the one over SYNC, so the later comparisons can tell
    // the two apart.
    ASSERT_NE(boxOverKnob, boxOverSync);
    send(centre, left);
    // The drag moves 3 right and up to 20 up with the button held, and the box stays where the
    // press left it.
    for (int dy = 1; dy <= 20; ++dy)
        send(centre.translated(3, -dy), left);
    EXPECT_EQ(c.getHelpBox(), boxOverKnob);
    // The first move without a button comes at the drag's last point. The next move, 2 further
    // right and 2 further up, shows that the box follows the pointer again.
    send(centre.translated(3, -20), {});
    send(centre.translated(5, -22), {});
    EXPECT_NE(c.getHelpBox(), boxOverKnob);
}
