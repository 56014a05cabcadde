// Undo steps as the mouse makes them: the X server's own pointer clicks and drags in a real
// window. Clicks sent together reach the window together, so the parameter tree's own timer
// (which writes changes into the history, every half second once nothing has changed for a
// while) does not run between them; it runs only when the test waits, as between a user's actions.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "support/EditorWindow.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using S = mw::layout::StripSlot;

namespace
{
struct UndoWindow : mw::testing::EditorWindow
{
    // At 0.6 of the design size the whole editor fits the virtual screen, where the pointer can
    // reach every control.
    UndoWindow()
    {
        editor->setSize(540, 100);
        mw::testing::pumpMessages(100);
    }

    juce::Button& freeze(int band)
    {
        return *dynamic_cast<juce::Button*>(content().getStrip(band).getControl(S::freeze));
    }
    bool frozen(int band)
    {
        return mw::testing::valueOf(processor, "grainFreeze" + juce::String(band)) >= 0.5f;
    }
    bool limiting() { return mw::testing::valueOf(processor, "limiterOn") >= 0.5f; }

    // The arrow buttons are enabled by the editor's 33 ms tick; a hand takes longer than that
    // to reach them.
    void clickUndo() { clickArrow(content().getUndoButton()); }
    void clickRedo() { clickArrow(content().getRedoButton()); }

    // A press and release of the pointer on a knob, a drag of it in ten moves (the message loop
    // running between them, timers included, as while a hand moves) and the release.
    void dragSlowly(juce::Component& target, juce::Point<float> from, juce::Point<float> by)
    {
        pointTo(target, from);
        pointer.press();
        for (int step = 1; step <= 10; ++step)
        {
            handlePointer();
            mw::testing::pumpMessages(40);
            pointTo(target, from + by * ((float) step / 10.0f));
        }
        pointer.release();
        handlePointer();
    }

private:
    void clickArrow(juce::Button& arrow)
    {
        ASSERT_TRUE(mw::testing::pumpUntil([&] { return arrow.isEnabled(); }, 1000));
        click(arrow);
        handlePointer();
    }
};
} // namespace

TEST(UndoSteps, TwoClicksAtOnceAreTwoSteps)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    ASSERT_FALSE(w.frozen(0));
    ASSERT_FALSE(w.frozen(1));

    w.click(w.freeze(0));
    w.click(w.freeze(1));
    ASSERT_TRUE(w.handlePointer());
    ASSERT_TRUE(w.frozen(0));
    ASSERT_TRUE(w.frozen(1));

    w.clickUndo();
    EXPECT_TRUE(w.frozen(0));
    EXPECT_FALSE(w.frozen(1));
    w.clickUndo();
    EXPECT_FALSE(w.frozen(0));
    EXPECT_FALSE(w.frozen(1));
    w.clickRedo();
    EXPECT_TRUE(w.frozen(0));
    EXPECT_FALSE(w.frozen(1));
}

TEST(UndoSteps, AnUndoRightAfterAClickTakesBackThatClickAndKeepsTheRedo)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    const bool limitingBefore = w.limiting();

    // LIMIT, then once the tree has written it (the undo button shows it) FRZ and at once undo.
    w.click(w.content().getLimitButton());
    ASSERT_TRUE(w.handlePointer());
    ASSERT_NE(w.limiting(), limitingBefore);
    ASSERT_TRUE(mw::testing::pumpUntil([&] { return w.content().getUndoButton().isEnabled(); }, 5000));
    w.click(w.freeze(2));
    w.click(w.content().getUndoButton());
    ASSERT_TRUE(w.handlePointer());
    EXPECT_FALSE(w.frozen(2));
    EXPECT_NE(w.limiting(), limitingBefore);

    // The redo brings FRZ back, and the step before it is still there, whole.
    w.clickRedo();
    EXPECT_TRUE(w.frozen(2));
    EXPECT_NE(w.limiting(), limitingBefore);
    w.clickUndo();
    w.clickUndo();
    EXPECT_FALSE(w.frozen(2));
    EXPECT_EQ(w.limiting(), limitingBefore);
}

TEST(UndoSteps, TheUndoButtonIsEnabledOnTheTickAfterAClick)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    w.content().refreshNow();
    ASSERT_FALSE(w.content().getUndoButton().isEnabled());

    w.click(w.freeze(3));
    ASSERT_TRUE(w.handlePointer());
    ASSERT_TRUE(w.frozen(3));
    w.content().refreshNow(); // the editor's next tick
    EXPECT_TRUE(w.content().getUndoButton().isEnabled());
    EXPECT_FALSE(w.content().getRedoButton().isEnabled());
}

TEST(UndoSteps, AKnobDraggedWhileTheHostAutomatesIsOneStep)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    auto* knob = w.content().getStrip(0).getControl(S::mix);
    auto& mix = *w.processor.parameters.getParameter("grainMix0");
    auto& automated = *w.processor.parameters.getParameter("grainScatter2");

    // The host moves another parameter from its own thread all the while.
    std::atomic<bool> running{true};
    std::thread host([&] {
        for (int i = 0; running; ++i)
        {
            automated.setValueNotifyingHost((float) (i % 100) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // A click, then a slow drag.
    w.click(w.freeze(3));
    ASSERT_TRUE(w.handlePointer());
    ASSERT_TRUE(w.frozen(3));
    w.dragSlowly(*knob, knob->getLocalBounds().getCentre().toFloat().withY(20.0f), {0.0f, -40.0f});
    running = false;
    host.join();
    const float dragged = mix.getValue();
    ASSERT_GT(dragged, 0.0f);

    w.clickUndo();
    EXPECT_EQ(mix.getValue(), 0.0f);
    EXPECT_TRUE(w.frozen(3));
    w.clickRedo();
    EXPECT_EQ(mix.getValue(), dragged);
}

TEST(UndoSteps, ASpectrumDragIsOneStep)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    auto& spectrum = w.content().getSpectrum();
    auto& centre = *w.processor.parameters.getParameter("bandCenter1");
    const float before = centre.getValue();
    w.click(w.freeze(3)); // the step before
    ASSERT_TRUE(w.handlePointer());
    ASSERT_TRUE(w.frozen(3));

    // The LowMid handle, near the top of the display, dragged to the right.
    const float x = mw::SpectrumAnalyzer::frequencyToX(w.processor.displayCenterHz[1].load(),
                                                       (float) spectrum.getWidth());
    w.dragSlowly(spectrum, {x, 4.0f}, {120.0f, 0.0f});
    const float dragged = centre.getValue();
    ASSERT_GT(dragged, before);

    w.clickUndo();
    EXPECT_EQ(centre.getValue(), before);
    EXPECT_TRUE(w.frozen(3));
    w.clickRedo();
    EXPECT_EQ(centre.getValue(), dragged);
}

TEST(UndoSteps, ADoubleClickOnAKnobReturnsItToItsDefaultAsOneStep)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    auto& knob = *dynamic_cast<juce::Slider*>(w.content().getStrip(2).getControl(S::size));
    auto& size = *w.processor.parameters.getParameter("grainSize2");
    const float defaultValue = size.getDefaultValue();

    w.dragSlowly(knob, knob.getLocalBounds().getCentre().toFloat(), {0.0f, -30.0f});
    const float dragged = size.getValue();
    ASSERT_NE(dragged, defaultValue);
    mw::testing::pumpMessages(600); // longer than a double click takes

    w.click(knob);
    w.click(knob);
    ASSERT_TRUE(w.handlePointer());
    EXPECT_EQ(size.getValue(), defaultValue);
    EXPECT_NEAR(knob.getValue(), (double) size.convertFrom0to1(defaultValue), 1e-3);

    w.clickUndo();
    EXPECT_EQ(size.getValue(), dragged);
}
