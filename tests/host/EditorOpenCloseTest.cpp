// The editor opened and closed again and again through JUCE's VST3 hosting while the host's
// audio thread runs, as hosts and plug-in validators do. Each run happens in a child process of
// this executable: a crash there would otherwise end the whole executable, and here it is the
// test's failure, with what the child printed.
#include "HostedBundles.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// The host's audio thread: blocks of noise through the instance until it is destroyed.
class AudioThread
{
public:
    explicit AudioThread(juce::AudioPluginInstance& hosted) : instance(hosted)
    {
        instance.prepareToPlay(48000.0, 256);
        thread = std::thread([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        instance.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        juce::Random random(3);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, random.nextFloat() - 0.5f);
            instance.processBlock(buffer, midi);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> running{true};
    std::thread thread;
};

// Ends the child process if the runs do not finish in time: a hang is a failure too, and the
// parent would otherwise wait for it forever.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!done.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished; }))
              {
                  std::fprintf(stderr, "the editor's open and close runs did not finish within %d s\n",
                               seconds);
                  std::_Exit(3);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// Every size change of the host's editor (the component that embeds the plug-in's view): the
// ones that arrive on another thread than the host's message thread, and the last size seen.
struct ResizeWatch : juce::ComponentListener
{
    void componentMovedOrResized(juce::Component& component, bool, bool wasResized) override
    {
        if (!wasResized)
            return;
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offTheHostThread;
        ++resizes;
        width = component.getWidth();
        height = component.getHeight();
    }

    std::atomic<int> offTheHostThread{0}, resizes{0}, width{0}, height{0};
};

// The host shows its editor as a window of its own, as plug-in validators do.
void show(juce::AudioProcessorEditor& editor)
{
    editor.addToDesktop(0);
    editor.setVisible(true);
}

// The child's end: its own scratch home removed, and the exit code for the parent, without the
// process's static destructors (the loaded module's among them).
[[noreturn]] void exitChild(int code)
{
    juce::File(mw::testing::testHome()).deleteRecursively();
    std::fflush(nullptr);
    std::_Exit(code);
}

// Fifteen times: open the editor, show it for a second, close it; all beside the audio thread.
[[noreturn]] void openShowAndCloseRepeatedly()
{
    const Watchdog watchdog(80);
    {
        auto hosted = mw::testing::loadVst3(48000.0, 256);
        if (hosted.instance == nullptr)
            exitChild(1);
        const AudioThread audio(*hosted.instance);
        for (int round = 0; round < 15; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(hosted.instance->createEditor());
            if (editor == nullptr)
            {
                std::fprintf(stderr, "no editor in round %d\n", round);
                exitChild(1);
            }
            show(*editor);
            mw::testing::pumpMessages(1000);
        }
    }
    exitChild(0);
}

// A host that takes its time between asking for the editor and showing it (it builds its window
// first, its messages running meanwhile), four times. Every size change must reach the host's
// window on the host's message thread, and once the editor is on screen the host must see its
// size change once and come back (some hosts size their window only then).
[[noreturn]] void openAfterAPauseAndWatchTheSize()
{
    const Watchdog watchdog(60);
    int failures = 0;
    {
        auto hosted = mw::testing::loadVst3(48000.0, 256);
        if (hosted.instance == nullptr)
            exitChild(1);
        const AudioThread audio(*hosted.instance);
        for (int round = 0; round < 4; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(hosted.instance->createEditor());
            if (editor == nullptr)
            {
                std::fprintf(stderr, "no editor in round %d\n", round);
                exitChild(1);
            }
            ResizeWatch watch;
            editor->addComponentListener(&watch);
            mw::testing::pumpMessages(200);
            const int resizesBeforeShowing = watch.resizes;
            show(*editor);
            const bool changed =
                mw::testing::pumpUntil([&] { return watch.resizes > resizesBeforeShowing; }, 3000);
            mw::testing::pumpMessages(200);
            editor->removeComponentListener(&watch);

            if (watch.offTheHostThread > 0)
            {
                std::fprintf(stderr,
                             "round %d: %d size changes reached the host's window off its message thread\n",
                             round, watch.offTheHostThread.load());
                ++failures;
            }
            if (!changed)
            {
                std::fprintf(stderr, "round %d: the host never saw the shown editor change size\n", round);
                ++failures;
            }
            if (editor->getWidth() != 900 || editor->getHeight() != 1610)
            {
                std::fprintf(stderr, "round %d: the host's window ends %d x %d, not 900 x 1610\n", round,
                             editor->getWidth(), editor->getHeight());
                ++failures;
            }
        }
    }
    exitChild(failures == 0 ? 0 : 2);
}
} // namespace

TEST(EditorOpenClose, HostSurvivesOpeningAndClosingTheEditorWhileAudioRuns)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    // The child runs this executable afresh, not a fork of a process that has threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openShowAndCloseRepeatedly(), ::testing::ExitedWithCode(0), "");
}

TEST(EditorOpenClose, SizeChangesReachTheHostOnItsThreadAndOnlyOnceTheEditorIsShown)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openAfterAPauseAndWatchTheSize(), ::testing::ExitedWithCode(0), "");
}
