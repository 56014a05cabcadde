// The editor's pictures, rendered into images without a window and checked pixel by pixel.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "editor/widgets/MottlewispLookAndFeel.h"
#include "editor/widgets/SmallComponents.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using mw::testing::countNear;
using mw::testing::near;

namespace
{
juce::Image snapshot(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

// A knob drawn by the look and feel alone.
juce::Image drawKnob(mw::MottlewispLookAndFeel& lnf, double value, std::optional<juce::uint32> accent,
                     int midiCC, bool learning = false)
{
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&lnf);
    knob.setRange(0.0, 1.0);
    knob.setValue(value, juce::dontSendNotification);
    knob.setSize(100, 100);
    if (accent)
        knob.getProperties().set(mw::MottlewispLookAndFeel::accentColourProperty, (juce::int64) *accent);
    knob.getProperties().set(mw::MottlewispLookAndFeel::midiCCProperty, midiCC);
    knob.getProperties().set(mw::MottlewispLookAndFeel::midiLearningProperty, learning);
    juce::Image image(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    knob.paintEntireComponent(g, true);
    knob.setLookAndFeel(nullptr);
    return image;
}
} // namespace

TEST(Drawing, ContentShowsItsBackgroundHeaderTitleAndControls)
{
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispEditorContent content(processor);
    content.refreshNow();
    const auto image = snapshot(content);
    ASSERT_EQ(image.getWidth(), 900);
    ASSERT_EQ(image.getHeight(), 1610);

    // Background between grid lines (in the gap between two strips), grid lines, the header and
    // footer bands.
    EXPECT_TRUE(near(image.getPixelAt(228, 1010), juce::Colour(0xFF080808), 1));
    EXPECT_TRUE(near(image.getPixelAt(0, 1010), juce::Colour(0xFF1E1E1E), 1));
    EXPECT_TRUE(near(image.getPixelAt(228, 1000), juce::Colour(0xFF1E1E1E), 1));
    EXPECT_TRUE(near(image.getPixelAt(850, 2), juce::Colour(0xFF141414), 1));
    EXPECT_TRUE(near(image.getPixelAt(150, 1608), juce::Colour(0xFF141414), 1));

    // The title: white runs and the accent W between them.
    const juce::Rectangle<int> title(16, 8, 150, 28);
    EXPECT_GT(countNear(image, title, juce::Colour(0xFFFFD42A), 30), 10);
    EXPECT_GT(countNear(image, title, juce::Colour(0xFFFFFFFF), 30), 30);
    // The accent sits in the middle of the name, after MOTTLE.
    int firstAccentX = 1000;
    for (int x = 16; x < 166; ++x)
        for (int y = 8; y < 36; ++y)
            if (near(image.getPixelAt(x, y), juce::Colour(0xFFFFD42A), 30))
                firstAccentX = std::min(firstAccentX, x);
    EXPECT_GT(firstAccentX, 60);
    EXPECT_LT(firstAccentX, 120);

    // The tempo text, the DEL text, the logo tint, and the master bars in the default accent.
    EXPECT_GT(countNear(image, {524, 8, 120, 28}, juce::Colour(0xFF2AFF9B), 40), 5);
    EXPECT_GT(countNear(image, {480, 8, 44, 28}, juce::Colour(0xFFFF4444), 40), 5);
    EXPECT_GT(countNear(image, {836, 8, 56, 28}, juce::Colour(0xFFA6A6A6), 40), 5);
    EXPECT_GT(countNear(image, {56, 1574, 220, 28}, juce::Colour(0xFF00AAFF), 10), 50);
    // LIMIT is on by default: filled with the accent at 85 % over the footer.
    EXPECT_GT(countNear(image, {540, 1574, 64, 28}, juce::Colour(0xD9FFD42A).overlaidWith({}), 60), 200);
}

TEST(Drawing, TheEmbeddedTypefaceIsTheUIFont)
{
    mw::MottlewispLookAndFeel lnf;
    ASSERT_TRUE(lnf.hasUITypeface());
    const auto font = lnf.getUIFont(14.0f);
    EXPECT_TRUE(font.getTypefaceName().contains("Jost")) << font.getTypefaceName();
    EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.08f);
}

TEST(Drawing, KnobArcsTakeTheAccentAndTheControllerTint)
{
    mw::MottlewispLookAndFeel lnf;
    const juce::Colour yellow(0xFFFFD42A);
    const auto pale = yellow.interpolatedWith(juce::Colours::white, 0.55f);

    // At full value the arc passes through 12 o'clock, above the centre at radius 42.
    const auto plain = drawKnob(lnf, 1.0, 0xFFFFD42A, -1);
    EXPECT_TRUE(near(plain.getPixelAt(50, 8), yellow, 8));
    const auto defaultAccent = drawKnob(lnf, 1.0, std::nullopt, -1);
    EXPECT_TRUE(near(defaultAccent.getPixelAt(50, 8), juce::Colour(0xFF00AAFF), 8));

    // At zero the ring holds only the grey track (the pointer still shows the accent).
    const auto zero = drawKnob(lnf, 0.0, 0xFFFFD42A, -1);
    EXPECT_TRUE(near(zero.getPixelAt(50, 8), juce::Colour(0xFF2A2A2A), 8));
    const auto accentOnRing = [&](const juce::Image& image) {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const float d = std::hypot((float) x + 0.5f - 50.0f, (float) y + 0.5f - 50.0f);
                n += d > 39.0f && d < 45.0f && near(image.getPixelAt(x, y), yellow, 30) ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(accentOnRing(zero), 0);
    EXPECT_GT(accentOnRing(plain), 100);

    // Bound to CC 74: paler, with the number under the arc.
    const auto bound = drawKnob(lnf, 1.0, 0xFFFFD42A, 74);
    EXPECT_TRUE(near(bound.getPixelAt(50, 8), pale, 8));
    const auto inked = [](const juce::Image& image) {
        int n = 0;
        for (int y = 89; y < 99; ++y)
            for (int x = 40; x < 60; ++x)
                n += image.getPixelAt(x, y).getBrightness() > 0.25f ? 1 : 0;
        return n;
    };
    EXPECT_GT(inked(bound), inked(plain) + 5);

    // Waiting for a controller: a ring 5 pixels outside the arc, its opacity swinging between 0.7
    // and nothing once a second (a quarter into the second, then three quarters).
    const auto ringAt = [&](int millisecond, bool learning) {
        lnf.clock = [millisecond] { return juce::Time((juce::int64) millisecond); };
        const auto image = drawKnob(lnf, 0.0, 0xFFFFD42A, -1, learning);
        return countNear(image, {47, 0, 6, 4}, juce::Colours::black.overlaidWith(yellow.withAlpha(0.7f)), 40);
    };
    EXPECT_GT(ringAt(250, true), 0);
    EXPECT_EQ(ringAt(750, true), 0);
    EXPECT_EQ(ringAt(250, false), 0);
}

TEST(Drawing, SmallComponents)
{
    // A compact collapse control draws only its triangle, centred.
    mw::CollapseControl toggle;
    toggle.showBar = false;
    toggle.setSize(18, 16);
    const auto compact = snapshot(toggle);
    EXPECT_TRUE(near(compact.getPixelAt(9, 8), juce::Colour(0xFF999999), 10));
    EXPECT_EQ(compact.getPixelAt(1, 1).getAlpha(), 0);

    // A shape display too narrow to draw a line shows only its background.
    mw::MottlewispAudioProcessor processor;
    mw::LFOShapeDisplay narrow(processor.parameters, "lfoShape0", juce::Colour(0xFFFFD42A));
    narrow.setSize(2, 30);
    const auto thin = snapshot(narrow);
    EXPECT_EQ(countNear(thin, {0, 0, 2, 30}, juce::Colour(0xFFFFD42A), 60), 0);

    // The preview follows the parameter, whoever changes it.
    mw::LFOShapeDisplay display(processor.parameters, "lfoShape0", juce::Colour(0xFFFFD42A));
    display.setSize(120, 40);
    EXPECT_EQ(display.getShape(), 0);
    auto* shape = processor.parameters.getParameter("lfoShape0");
    shape->setValueNotifyingHost(shape->convertTo0to1(4.0f)); // Step
    EXPECT_EQ(display.getShape(), 4);
    mw::testing::pumpMessages(20);
    const auto step = snapshot(display);
    // Step: high for the first half, low for the second.
    EXPECT_GT(countNear(step, {10, 0, 40, 15}, juce::Colour(0xFFFFD42A), 60), 10);
    EXPECT_GT(countNear(step, {70, 25, 40, 15}, juce::Colour(0xFFFFD42A), 60), 10);
    EXPECT_EQ(countNear(step, {10, 25, 40, 15}, juce::Colour(0xFFFFD42A), 60), 0);

    // A disabled arrow button draws its arrow at 40 % of its text colour.
    mw::MottlewispLookAndFeel lnf;
    mw::MwArrowButton undo(0);
    undo.setLookAndFeel(&lnf);
    undo.setSize(24, 28);
    undo.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF1E1E1E));
    undo.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFFF7F7F7));
    const auto enabledImage = snapshot(undo);
    undo.setEnabled(false);
    const auto disabledImage = snapshot(undo);
    undo.setLookAndFeel(nullptr);
    float brightEnabled = 0.0f, brightDisabled = 0.0f;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 24; ++x)
        {
            brightEnabled = std::max(brightEnabled, enabledImage.getPixelAt(x, y).getBrightness());
            brightDisabled = std::max(brightDisabled, disabledImage.getPixelAt(x, y).getBrightness());
        }
    // 40 % of the text colour over the button (where arc and head overlap, the two layers add up).
    EXPECT_GT(brightEnabled, 0.9f);
    EXPECT_LT(brightDisabled, 0.7f);
    EXPECT_GT(brightDisabled, 0.3f);
}

TEST(Drawing, ShapePreviewValues)
{
    struct Case
    {
        int shape;
        float p, value;
    };
    const Case cases[] = {{0, 0.25f, 1.0f},  {1, 0.0f, -1.0f}, {2, 0.0f, 1.0f},
                          {3, 0.5f, 1.0f},   {4, 0.5f, -1.0f}, {5, 0.0f, 0.7f},
                          {5, 0.99f, -0.3f}, {5, 1.0f, -0.3f}, {9, 0.3f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(mw::LFOShapeDisplay::shapeValue(c.shape, c.p), c.value, 1e-6f) << c.shape << " " << c.p;
}
