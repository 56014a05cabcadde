// The editor's parameter listeners on the thread that sets a parameter, the audio thread
// included.
#include "core/PluginProcessor.h"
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

Counts setOnAnotherThread(MottlewispAudioProcessor& processor, const juce::String& id, float value)
{
    Counts counts;
    std::thread(
        [&]
        {
            mwtest::ScopedLockCounter locks;
            mwtest::ScopedAllocationCounter allocations;
            processor.parameters.getParameter(id)->setValueNotifyingHost(value);
            counts = {locks.count(), allocations.count()};
        })
        .join();
    return counts;
}
} // namespace

TEST(LockCounter, SeesLocksOfThisThreadOnly)
{
    if (!mwtest::ScopedLockCounter::available())
        GTEST_SKIP() << "sanitizer build: the real-time harness checks locks there";
    std::mutex standard;
    juce::CriticalSection framework;
    mwtest::ScopedLockCounter counter;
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
    if (!mwtest::ScopedLockCounter::available())
        GTEST_SKIP() << "sanitizer build: the real-time harness checks locks there";
    mwtest::ForgetUiSettings forgotten;
    MottlewispAudioProcessor processor;
    // A knob, a switch the band strip listens to, a choice the LFO display listens to.
    const juce::StringArray ids{"grainMix1", "bandEnabled2", "lfoShape0"};

    std::vector<Counts> withoutEditor;
    for (const auto& id : ids)
        withoutEditor.push_back(setOnAnotherThread(processor, id, 0.0f));

    MottlewispAudioProcessorEditor editor(processor);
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
    MottlewispAudioProcessor processor;
    auto* parameter = processor.parameters.getParameter("grainMix2");
    std::atomic<bool> running{true};
    std::atomic<int> changes{0};
    std::thread audio(
        [&]
        {
            for (int i = 0; running; ++i)
            {
                parameter->setValueNotifyingHost((float) (i % 100) / 100.0f);
                ++changes;
            }
        });

    juce::Slider slider;
    for (int round = 0; round < 300 || changes.load() < 1000; ++round)
    {
        mw::SliderAttachment attachment(processor.parameters, "grainMix2", slider);
        attachment.refresh();
    }
    running = false;
    audio.join();

    // The last value set is the one a new control shows.
    mw::SliderAttachment attachment(processor.parameters, "grainMix2", slider);
    EXPECT_NEAR(slider.getValue(), parameter->convertFrom0to1(parameter->getValue()), 1e-4);
}
