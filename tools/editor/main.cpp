// mottlewisp-editor: opens the plug-in's editor in a window of its own while audio runs through
// the processor, to look at it (show) or to measure what it costs (measure).
#include "editor/PluginEditor.h"
#include "engine/AnalysisFeed.h"
#include "presets/PresetLibrary.h"
#include "support/HeadlessDriver.h"
#include "support/ScratchHome.h"
#include "support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>

namespace juce
{
// The framework's own message pump on Linux; its public run loop is compiled out here.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Printed to standard error by main whenever parse rejects the command line, after which the
// program exits with status 2.
const char* const kUsage = R"(Usage:
  mottlewisp-editor show [options]       open the editor and keep it open
  mottlewisp-editor measure [options]    print the editor's open time and its idle CPU use

Both run audio through the processor in real time (48 kHz stereo, 512-sample blocks): a
chord of sines with some noise, so meters, spectrum and grains have something to show.

Options:
  --seconds N            how long to keep the editor open (show: 30; measure: 10)
  --collapse LIST        collapse sections: any of spectrum,bands,gate,lfo
  --scale S              open at this scale (0.5 to 2)
  --set ID=VALUE         set a parameter, normalised 0 to 1 (repeatable)
  --bind ID=CC           bind a MIDI controller to a parameter
  --learn ID             leave a parameter waiting for a controller
  --silent               feed silence instead of the test signal
  --dialog save|refused|presets
                         show: open the save dialog (refused: as after typing "../notes"), or
                         the preset box's list
  --hover X,Y            show: hover help on, the pointer at X,Y of the editor's content
  --menu ID              show: open the MIDI CC menu of the knob of parameter ID
  --mark ID              show: print where the knob of parameter ID lies (repeatable)

show prints "area NAME X Y W H" for the spectrum, each strip and each marked knob (editor
pixels), then "editor open: W x H".
)";

// CPU time used by the calling thread alone. measure reads it on the message thread and
// AudioThread::run reads it on its own thread, so each reading covers only that thread. For
// example, tv_sec 3 and tv_nsec 250000000 give 3.25.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// CPU time summed over every thread of the process. measure subtracts the message and audio
// threads' shares from it to get the cost of the remaining threads.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// Runs the message loop by hand for a span of wall-clock time, dispatching one message at a time.
// This is what lets the window lay out, paint and run timers here. When the queue is empty it
// sleeps 1 ms instead of spinning, so the idle measurement does not count a busy loop.
void pump(double seconds)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// The processor fed in real time by a thread of its own, as a host's audio thread would.
class AudioThread
{
public:
    // Members are initialised in declaration order. driver and running come before thread, so both
    // are ready before run starts on the new thread.
    AudioThread(mw::MottlewispAudioProcessor& p, bool silent)
        : driver(p, {48000.0, 2, kBlock, 120.0, 1u}),
          thread([this, silent] { run(silent); })
    {
    }

    // Clearing running ends run's loop after its current block and its pacing sleep. join then
    // waits, so driver is not destroyed while the thread still uses it.
    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    // CPU seconds the audio thread has used since run began. It is atomic because run writes it
    // after each block while the message thread reads it.
    double cpuSeconds() const { return cpu.load(); }

private:
    // At 48000 Hz one block of 512 samples lasts about 10.67 ms.
    static constexpr int kBlock = 512;

    void run(bool silent)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        // A fixed seed makes the noise identical on every run.
        juce::Random random(7);
        const double start = threadSeconds();
        auto next = std::chrono::steady_clock::now();
        // The sample counter runs on across blocks, so the sines keep a continuous phase from
        // block to block.
        long long sample = 0;
        while (running)
        {
            for (int i = 0; i < kBlock; ++i, ++sample)
            {
                const double t = (double) sample / 48000.0;
                const float tone =
                    (float) (0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                             0.15 * std::sin(2.0 * juce::MathConstants<double>::pi * 1100.0 * t) +
                             0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * 5500.0 * t));
                // The tone peaks at 0.45 at most, and the noise adds no more than ±0.01.
                const float value = silent ? 0.0f : tone + 0.02f * (random.nextFloat() - 0.5f);
                buffer.setSample(0, i, value);
                buffer.setSample(1, i, value);
            }
            driver.process(buffer);
            cpu = threadSeconds() - start;
            // Deadlines advance on a fixed grid of 10666 µs (512000000 / 48000 in integer
            // arithmetic), not from the time processing finished, so pacing does not drift. After
            // a late block, sleep_until returns at once and the loop catches up.
            next += std::chrono::microseconds(kBlock * 1000000LL / 48000);
            std::this_thread::sleep_until(next);
        }
    }

    mw::testing::HeadlessDriver driver;
    std::atomic<bool> running{true};
    std::atomic<double> cpu{0.0};
    std::thread thread;
};

struct Options
{
    juce::String mode;
    // A value of -1 means --seconds was not given. show treats any negative value as 30, and
    // measure treats anything not above 0 as 10, so --seconds 0 shows the editor only briefly but
    // still measures for 10 s.
    double seconds = -1.0;
    juce::StringArray collapse;
    double scale = 1.0;
    juce::StringPairArray sets, binds;
    juce::String learn;
    bool silent = false;
    juce::String dialog;
    juce::String hover;
    juce::String menu;
    juce::StringArray marks;
};

// argv[1] must be the mode and every later argument must be a known flag, or parsing fails. A flag
// with no value after it gets an empty string.
bool parse(int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.mode = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        // Reading a value advances i past it, so the loop's own ++i lands on the next flag.
        const auto value = [&]() -> juce::String {
            return i + 1 < argc ? juce::String(argv[++i]) : juce::String();
        };
        if (arg == "--seconds")
            o.seconds = value().getDoubleValue();
        else if (arg == "--collapse")
            o.collapse.addTokens(value(), ",", "");
        else if (arg == "--scale")
            o.scale = value().getDoubleValue();
        else if (arg == "--set" || arg == "--bind")
        {
            // The pair is split at the first '='. A repeated ID keeps the last value given.
            const auto pair = value();
            (arg == "--set" ? o.sets : o.binds)
                .set(pair.upToFirstOccurrenceOf("=", false, false),
                     pair.fromFirstOccurrenceOf("=", false, false));
        }
        else if (arg == "--learn")
            o.learn = value();
        else if (arg == "--silent")
            o.silent = true;
        else if (arg == "--dialog")
            o.dialog = value();
        else if (arg == "--hover")
            o.hover = value();
        else if (arg == "--menu")
            o.menu = value();
        else if (arg == "--mark")
            o.marks.add(value());
        else
            return false;
    }
    // The mode is checked only after the flags, so an unknown mode is rejected even when every
    // flag is valid.
    return o.mode == "show" || o.mode == "measure";
}

// Runs before show or measure create any editor, so the editor opens with these UI properties
// already in place.
void configure(mw::MottlewispAudioProcessor& processor, const Options& o)
{
    processor.setUiProperty("uiScale", o.scale);
    // --collapse names the sections in the order of their flags.
    const char* sections[] = {"spectrum", "bands", "gate", "lfo"};
    for (size_t i = 0; i < std::size(sections); ++i)
        processor.setUiProperty(mw::kSectionFlagKeys[i], o.collapse.contains(sections[i]) ? 0 : 1);

    // An ID that names no parameter is skipped without notice.
    for (const auto& id : o.sets.getAllKeys())
        if (auto* p = processor.parameters.getParameter(id))
            p->setValueNotifyingHost(o.sets[id].getFloatValue());
    for (const auto& id : o.binds.getAllKeys())
    {
        // A binding takes the learn path: learning starts for the ID, and then a controller change
        // with the given number is passed to midiLearn.
        processor.midiLearn.beginLearning(id);
        processor.midiLearn.processControllerChange(o.binds[id].getIntValue(), 0, processor.parameters);
    }
    // Done after the bindings, so this parameter is still waiting when the editor opens.
    if (o.learn.isNotEmpty())
        processor.midiLearn.beginLearning(o.learn);
}

// Owns the editor and the window separately, because the window holds its content without owning
// it.
struct Window
{
    explicit Window(mw::MottlewispAudioProcessor& processor)
    {
        // The editor is created before the window. Resizing to fit makes the window match the
        // editor's size, and with no title bar the window at 0,0 shows only the editor.
        editor.reset(processor.createEditor());
        window = std::make_unique<juce::DocumentWindow>("Mottlewisp", juce::Colours::black, 0);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        window->setContentNonOwned(editor.get(), true);
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);
    }

    // Hides the window and detaches the editor before destroying the window, then deletes the
    // editor last. The editor is never deleted while it is still a child of the window.
    ~Window()
    {
        window->setVisible(false);
        window->clearContentComponent();
        window.reset();
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

// The knob's right-click menu as a right click opens it, with the pointer over the knob's centre.
void openMidiMenu(mw::MottlewispEditorContent& content, const juce::String& parameterId)
{
    // Strips without a menu listener for this ID are skipped. The first learnable control that
    // matches opens the menu, and the function returns.
    for (int band = 0; band < mw::kNumBands; ++band)
    {
        auto& strip = content.getStrip(band);
        auto* listener = strip.getMenuListener(parameterId);
        if (listener == nullptr)
            continue;
        for (const auto& control : strip.getLearnableControls())
        {
            if (control.parameterId != parameterId)
                continue;
            // A 1×1 target at the knob's centre in screen coordinates places the menu where a
            // right click there would.
            const auto centre = control.slider->getScreenBounds().getCentre();
            listener->createMenu().showMenuAsync(juce::PopupMenu::Options()
                                                     .withTargetComponent(control.slider)
                                                     .withTargetScreenArea({centre.x, centre.y, 1, 1}),
                                                 listener->createMenuCallback());
            return;
        }
    }
    // Reached only when no strip has both a listener and a learnable control for the ID.
    std::fprintf(stderr, "no knob with a MIDI CC menu for %s\n", parameterId.toRawUTF8());
}

int show(mw::MottlewispAudioProcessor& processor, const Options& o)
{
    // Audio starts before the window opens, so meters and spectrum already have input on the first
    // paint.
    AudioThread audio(processor, o.silent);
    Window w(processor);
    // If the editor is not the plug-in's own type, the dialog, hover and menu options are ignored.
    if (auto* editor = dynamic_cast<mw::MottlewispAudioProcessorEditor*>(w.editor.get()); editor != nullptr)
    {
        auto& content = editor->getContent();
        if (o.dialog == "save")
            content.openSaveDialog();
        else if (o.dialog == "presets")
            content.getPresetBox().showPopup();
        else if (o.dialog == "refused")
        {
            // The name is typed and then the modal state is left with result 1, as if the user had
            // confirmed, so the dialog handles "../notes" itself.
            content.openSaveDialog();
            content.getSaveDialog()->getTextEditor("name")->setText("../notes");
            content.getSaveDialog()->exitModalState(1);
        }
        if (o.hover.isNotEmpty())
        {
            // "X,Y" is split at the first comma. A missing or non-numeric part reads as 0.
            const juce::Point<int> at(o.hover.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                                      o.hover.fromFirstOccurrenceOf(",", false, false).getIntValue());
            // Help is switched on synchronously so that updateHover already sees it on.
            content.getHelpButton().setToggleState(true, juce::sendNotificationSync);
            content.updateHover(content.getComponentAt(at), at);
        }
        if (o.menu.isNotEmpty())
            openMidiMenu(content, o.menu);
    }
    // Lets layout, painting and the asynchronous popups settle before their positions are read.
    pump(0.2);
    // Where the parts a picture may show lie in the editor, for scripts that cut them out.
    if (auto* editor = dynamic_cast<mw::MottlewispAudioProcessorEditor*>(w.editor.get()); editor != nullptr)
    {
        auto& content = editor->getContent();
        const auto print = [&](const char* name, juce::Component& c) {
            // Converts the child's bounds into the editor's own coordinates, which are the editor
            // pixels the usage text refers to.
            const auto r = w.editor->getLocalArea(&c, c.getLocalBounds());
            std::printf("area %s %d %d %d %d\n", name, r.getX(), r.getY(), r.getWidth(), r.getHeight());
        };
        // A collapsed spectrum is not printed. The preset box and every strip always are.
        if (content.getSpectrum().isVisible())
            print("spectrum", content.getSpectrum());
        print("presets", content.getPresetBox());
        for (int band = 0; band < mw::kNumBands; ++band)
        {
            print(("strip" + std::to_string(band)).c_str(), content.getStrip(band));
            for (const auto& control : content.getStrip(band).getLearnableControls())
                if (o.marks.contains(control.parameterId))
                    print(("knob-" + control.parameterId).toRawUTF8(), *control.slider);
        }
    }
    std::printf("editor open: %d x %d\n", w.editor->getWidth(), w.editor->getHeight());
    // Flushing makes the printed lines visible to a reading script before the long pump that
    // follows.
    std::fflush(stdout);
    pump(o.seconds >= 0 ? o.seconds : 30.0);
    return 0;
}

// The spectrum display's own cost per analysis frame: the transform of one frame, and one
// picture of the whole display drawn in software.
void measureSpectrum(mw::SpectrumAnalyzer& shown)
{
    // Uses a separate processor and analyzer with their own FIFO, so the timed work does not
    // disturb the editor's shown analyzer. Each of the 200 rounds feeds a fresh frame of noise.
    constexpr int rounds = 200;
    mw::MottlewispAudioProcessor quiet;
    mw::SpectrumAnalyzer spectrum(quiet, quiet.parameters);
    std::vector<float> frame((size_t) mw::SpectrumAnalyzer::kFftSize);
    juce::Random random(3);
    double transform = 0.0;
    for (int r = 0; r < rounds; ++r)
    {
        for (auto& v : frame)
            v = random.nextFloat() - 0.5f;
        // Filling the FIFO is left outside the timing. Only drainAnalysis on one full frame is
        // timed.
        mw::pushAnalysisSamples(quiet.analysisFifo, quiet.analysisSamples.data(), frame.data(),
                                (int) frame.size());
        const double start = juce::Time::getMillisecondCounterHiRes();
        spectrum.drainAnalysis();
        transform += juce::Time::getMillisecondCounterHiRes() - start;
    }

    // The image matches the shown display's size. Each round paints the whole display into it, so
    // the time is for software drawing only.
    juce::Image image(juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
    double paint = 0.0;
    for (int r = 0; r < rounds; ++r)
    {
        juce::Graphics g(image);
        const double start = juce::Time::getMillisecondCounterHiRes();
        shown.paintEntireComponent(g, false);
        paint += juce::Time::getMillisecondCounterHiRes() - start;
    }
    std::printf(
        "spectrum display, per analysis frame (%d x %d): transform %.3f ms, picture %.3f ms in software\n",
        shown.getWidth(), shown.getHeight(), transform / rounds, paint / rounds);
}

// Seven timed opens come first. Each one measures from constructing Window (which creates the
// editor) to the end of a forced repaint of all pending areas. It then pumps 0.2 s with the window
// open and 0.1 s after closing, so the work of one round does not spill into the next.
int measure(mw::MottlewispAudioProcessor& processor, const Options& o)
{
    AudioThread audio(processor, o.silent);

    // Open time: from asking for the editor to its first complete picture in the window.
    std::vector<double> openMs;
    for (int round = 0; round < 7; ++round)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        {
            Window w(processor);
            if (auto* peer = w.editor->getPeer())
                peer->performAnyPendingRepaintsNow();
            openMs.push_back(juce::Time::getMillisecondCounterHiRes() - start);
            pump(0.2);
        }
        pump(0.1);
    }
    // Sorting gives the median at index 3 of 7, with the fastest first and the slowest last.
    std::sort(openMs.begin(), openMs.end());

    // Idle: the editor open, nobody touching it, audio running.
    Window w(processor);
    // A separate window stays open for the idle measurement and for measureSpectrum.
    const auto* editor = dynamic_cast<mw::MottlewispAudioProcessorEditor*>(w.editor.get());
    const bool openGL = editor != nullptr && editor->isUsingOpenGL();
    // One second to settle, so the work of opening is not counted as idle.
    pump(1.0);
    const double seconds = o.seconds > 0 ? o.seconds : 10.0;
    const double wallStart = juce::Time::getMillisecondCounterHiRes();
    const double messageStart = threadSeconds(), processStart = processSeconds(),
                 audioStart = audio.cpuSeconds();
    pump(seconds);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const double message = threadSeconds() - messageStart;
    const double audioCpu = audio.cpuSeconds() - audioStart;
    // The CPU time of every other thread. The three clocks are read at slightly different moments,
    // so this can come out a little negative, which is why it is clamped at 0 when printed. For
    // example, 0.5 s of message-thread CPU over 10 s of wall time prints 5.00 %.
    const double others = processSeconds() - processStart - message - audioCpu;

    std::printf("rendering: %s\n", openGL ? "OpenGL" : "software");
    std::printf("open time (median of %zu): %.1f ms (fastest %.1f, slowest %.1f)\n", openMs.size(),
                openMs[openMs.size() / 2], openMs.front(), openMs.back());
    std::printf("idle over %.1f s with audio running:\n", wall);
    std::printf("  message thread: %.2f %% of one core\n", 100.0 * message / wall);
    std::printf("  other threads of the editor (OpenGL renderer, ...): %.2f %% of one core\n",
                100.0 * std::max(0.0, others) / wall);
    std::printf("  audio thread (processBlock): %.2f %% of one core\n", 100.0 * audioCpu / wall);
    // Runs while the audio thread and the idle window still exist.
    if (editor != nullptr)
        measureSpectrum(
            dynamic_cast<mw::MottlewispAudioProcessorEditor&>(*w.editor).getContent().getSpectrum());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::cerr << kUsage;
        return 2;
    }

    // Settings, bindings and presets of a scratch home: what --bind and the editor write must
    // not reach the user's own files, and the user's must not change the pictures.
    const auto home = mw::testing::useScratchHome();
    mw::testing::tolerateXErrors();
    int result = 0;
    {
        // The processor, and everything show or measure create, is destroyed at the end of this
        // scope, before the GUI initialiser shuts down.
        juce::ScopedJuceInitialiser_GUI gui;
        mw::MottlewispAudioProcessor processor;
        configure(processor, options);
        result = options.mode == "show" ? show(processor, options) : measure(processor, options);
    }
    // The scratch home is deleted only after the processor and editor are gone, so nothing writes
    // to it afterwards.
    juce::File(home).deleteRecursively();
    return result;
}
