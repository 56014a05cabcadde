// The editor's parameter listeners on the thread that sets a parameter, the audio thread
// included.
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "editor/PluginEditor.h"
#include "editor/widgets/ParameterAttachments.h"
#include "support/AllocationCounter.h"
#include "support/EditorWindow.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
struct Counts
{
    std::size_t locks = 0, allocations = 0;
};

Counts setOnAnotherThread(mw::MottlewispAudioProcessor& processor, const juce::String& id, float value)
{
    Counts counts;
    std::thread([&] {
        mw::testing::ScopedLockCounter locks;
        mw::testing::ScopedAllocationCounter allocations;
        processor.parameters.getParameter(id)->setValueNotifyingHost(value);
        counts = {locks.count(), allocations.count()};
    }).join();
    return counts;
}
} // namespace

TEST(EditorThreads, TheLockCounterSeesLocksOfThisThreadOnly)
{
    if (!mw::testing::ScopedLockCounter::available())
        GTEST_SKIP() << "sanitizer build: the real-time harness checks locks there";
    std::mutex standard;
    juce::CriticalSection framework;
    mw::testing::ScopedLockCounter counter;
    {
        const std::lock_guard<std::mutex> l(standard);
    }
    {
        const juce::ScopedLock l(framework);
    }
    EXPECT_EQ(counter.count(), 2u);
    std::thread([&] { const std::lock_guard<std::mutex> l(standard); }).join();
    EXPECT_EQ(counter.count(), 2u);
}

// A host automating, or a bound controller, sets parameters on the audio thread; an open
// editor's listeners then run there. The framework's own listener locks are taken with or
// without an editor; the editor may add none, and allocate nothing.
TEST(EditorThreads, AParameterSetOnTheAudioThreadTakesNoLockOfTheEditor)
{
    if (!mw::testing::ScopedLockCounter::available())
        GTEST_SKIP() << "sanitizer build: the real-time harness checks locks there";
    mw::testing::ForgetUiSettings forgotten;
    mw::MottlewispAudioProcessor processor;
    // A knob, a switch the band strip listens to, a choice the LFO display listens to.
    const juce::StringArray ids{"grainMix1", "bandEnabled2", "lfoShape0"};

    std::vector<Counts> withoutEditor;
    for (const auto& id : ids)
        withoutEditor.push_back(setOnAnotherThread(processor, id, 0.0f));

    mw::MottlewispAudioProcessorEditor editor(processor);
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto counts = setOnAnotherThread(processor, ids[i], 1.0f);
        EXPECT_EQ(counts.locks, withoutEditor[(size_t) i].locks) << ids[i];
        EXPECT_EQ(counts.allocations, 0u) << ids[i];
    }
}

// Controls are made and destroyed on the message thread while the audio thread may be setting
// their parameters; the parameter calls its listeners from that thread throughout. (What goes
// wrong here, the listener's virtual table read while a constructor or destructor rewrites it,
// is seen by ThreadSanitizer; tools/run-sanitizers.sh runs this test under it.)
TEST(EditorThreads, AttachmentsComeAndGoWhileTheAudioThreadSetsTheirParameter)
{
    mw::MottlewispAudioProcessor processor;
    auto* parameter = processor.parameters.getParameter("grainMix2");
    std::atomic<bool> running{true};
    std::atomic<int> changes{0};
    std::thread audio([&] {
        for (int i = 0; running; ++i)
        {
            parameter->setValueNotifyingHost((float) (i % 100) / 100.0f);
            ++changes;
        }
    });

    juce::Slider slider;
    for (int round = 0; round < 300 || changes.load() < 1000; ++round)
    {
        mw::SliderAttachment attachment(processor.parameters, processor, "grainMix2", slider);
        attachment.refresh();
    }
    running = false;
    audio.join();

    // The last value set is the one a new control shows.
    mw::SliderAttachment attachment(processor.parameters, processor, "grainMix2", slider);
    EXPECT_NEAR(slider.getValue(), parameter->convertFrom0to1(parameter->getValue()), 1e-4);
}

// The host sets a parameter on its thread at the very moment the user sets it with its control:
// whichever change the parameter keeps, the control shows it after the editor's next tick.
TEST(EditorThreads, AChangeFromAnotherThreadIsNeverLostWhileTheControlSetsItsOwn)
{
    mw::testing::ForgetUiSettings forgotten;
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispEditorContent content(processor);
    auto& slider = content.getMixSlider();
    auto& mix = *processor.parameters.getParameter("masterMix");

    constexpr int kRounds = 3000;
    std::atomic<int> go{-1}, done{-1};
    std::thread host([&] {
        for (int round = 0; round < kRounds; ++round)
        {
            while (go.load() != round)
                std::this_thread::yield();
            // A few steps of delay that differ from round to round, so the two changes
            // meet at every point of each other's path.
            for (volatile int spin = 0; spin < (round * 7) % 64; ++spin)
            {
            }
            mix.setValueNotifyingHost((float) (round % 50) / 100.0f);
            done = round;
        }
    });

    int stale = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        go = round;
        slider.setValue(0.5 + (double) (round % 50) / 100.0, juce::sendNotificationSync);
        while (done.load() != round)
            std::this_thread::yield();
        content.refreshNow(); // the editor's tick
        if (std::abs(slider.getValue() - (double) mix.convertFrom0to1(mix.getValue())) > 1e-6)
            ++stale;
    }
    host.join();
    EXPECT_EQ(stale, 0) << "rounds in which the control kept showing a value the parameter no longer held";
}

// An editor closed while a knob is held: the host is told the touch ended, and the next press in
// a new editor begins an undo step of its own.
TEST(EditorThreads, AControlDestroyedMidDragEndsItsGesture)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
        int begun = 0, ended = 0;
    };
    mw::testing::ForgetUiSettings forgotten;
    mw::MottlewispAudioProcessor processor;
    auto& mix = *processor.parameters.getParameter("masterMix");
    Gestures gestures;
    mix.addListener(&gestures);

    auto content = std::make_unique<mw::MottlewispEditorContent>(processor);
    auto& slider = content->getMixSlider();
    slider.setBounds(0, 0, 200, 20);
    slider.mouseDown(mw::testing::mouseEventAt(slider, {150.0f, 10.0f}));
    ASSERT_EQ(gestures.begun, 1);
    content.reset();
    EXPECT_EQ(gestures.ended, 1);
    mix.removeListener(&gestures);

    // With no gesture left open, a press begins a step again.
    processor.beginUndoStepForPress();
    mw::setParameterValue(mix, 0.1f);
    processor.beginUndoStepForPress();
    mw::setParameterValue(mix, 0.2f);
    ASSERT_TRUE(processor.undo());
    EXPECT_FLOAT_EQ(mix.getValue(), 0.1f);
}
