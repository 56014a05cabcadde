// processBlock under RealtimeSanitizer. Everything the audio thread runs while the plug-in
// processes a block (our code and the framework's it reaches) is checked at run time for
// allocation, locks, I/O and other system calls, in every setting the tests use: the default,
// each band, all bands, LFO shapes, gate, Bleed, freeze, tempo sync, the heavy setting, MIDI
// learn and bound controllers in the block's MIDI, a host automating every parameter before and
// within blocks, blocks of 0, 1, 7, 512 and 4096 samples, mono and stereo, 22.05 to 192 kHz.
//
// Exit status 0 when the only reports are the locks the design keeps (see kAllowedLockTakers),
// 1 otherwise; every other report is printed whole.
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/Display.h"
#include "support/ExpectedParameters.h"
#include "support/HeadlessDriver.h"
#include "support/HeavySetting.h"
#include "support/MessageLoop.h"
#include "support/ScratchHome.h"
#include "support/XErrors.h"

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if !defined(__has_feature) || !__has_feature(realtime_sanitizer)
#error "the harness checks nothing unless it is built with -fsanitize=realtime"
#endif

// Reports are collected, not fatal: the harness sorts them once every setting has run.
extern "C" const char* __rtsan_default_options()
{
    return "halt_on_error=0";
}

namespace
{
// The locks the audio thread is allowed to take, by the function that takes them: the first
// frame above the framework's lock plumbing (CriticalSection, ScopedLock), which must come
// right after the intercepted pthread call. Nothing else is allowed, not even inside these
// functions: a lock they take through a helper, an allocation or a system call is reported.
const std::vector<std::pair<std::string, std::string>> kAllowedLockTakers{
    // The MIDI learn manager's lock: the audio thread looks its controller up under it, and
    // other threads hold it only for lookups and changes of the bindings, never while they set
    // a parameter, write a file or wait for an input.
    {"mw::MidiLearnManager::processControllerChange(", "the MIDI learn manager's lock"},
    // The framework's parameter-listener locks (the parameter's and the parameter tree's
    // adapter's), taken by setValueNotifyingHost and by the wrappers' own parameter updates:
    // the plug-in sets parameters from the audio thread (a bound controller moves its knob
    // there), as hosts do when they automate.
    {"juce::AudioProcessorParameter::sendValueChangedMessageToListeners(", "a parameter's listener lock"},
    {"void juce::AudioProcessorValueTreeState::ParameterAdapter::LockedListeners::call<",
     "the parameter tree's listener lock"},
};

constexpr int kBlockSizes[] = {0, 1, 7, 512, 4096};
constexpr double kSampleRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

using Setting = std::vector<std::pair<std::string, float>>;

struct NamedSetting
{
    std::string name;
    Setting values;
};

std::vector<NamedSetting> settings()
{
    std::vector<NamedSetting> all;
    all.push_back({"default", {}});
    Setting allBands;
    for (int b = 0; b < 4; ++b)
    {
        const auto band = std::to_string(b);
        Setting alone;
        for (int other = 0; other < 4; ++other)
            alone.emplace_back("bandEnabled" + std::to_string(other), other == b ? 1.0f : 0.0f);
        alone.emplace_back("grainMix" + band, 1.0f);
        all.push_back({"band " + band + " alone", alone});
        allBands.emplace_back("bandEnabled" + band, 1.0f);
        allBands.emplace_back("grainMix" + band, 0.7f);
    }
    all.push_back({"all bands", allBands});
    all.push_back(
        {"no band",
         {{"bandEnabled0", 0.0f}, {"bandEnabled1", 0.0f}, {"bandEnabled2", 0.0f}, {"bandEnabled3", 0.0f}}});

    for (int shape = 0; shape < mw::kNumLfoShapes; ++shape)
        for (float sync : {0.0f, 1.0f})
        {
            Setting lfo = allBands;
            for (int b = 0; b < 4; ++b)
            {
                const auto band = std::to_string(b);
                lfo.emplace_back("lfoOn" + band, 1.0f);
                lfo.emplace_back("lfoShape" + band, (float) shape);
                lfo.emplace_back("lfoSync" + band, sync);
                lfo.emplace_back("lfoDiv" + band, (float) ((shape + b) % mw::kNumDivisions));
                lfo.emplace_back("lfoRate" + band, 20.0f);
                for (const auto* t : mw::testing::kExpectedLfoTargetKeys)
                {
                    lfo.emplace_back(std::string("lfoD_") + t + band, 1.0f);
                    lfo.emplace_back(std::string("lfoP_") + t + band, 0.25f * (float) b);
                    lfo.emplace_back(std::string("lfoM_") + t + band, (float) (b + 1));
                }
            }
            all.push_back({std::string("LFO ") + mw::kLfoShapeNames[(size_t) shape] +
                               (sync > 0.5f ? " synced" : " free"),
                           lfo});
        }

    for (int division = 0; division < mw::kNumDivisions; ++division)
    {
        Setting gate = allBands;
        for (int b = 0; b < 4; ++b)
        {
            const auto band = std::to_string(b);
            gate.emplace_back("gateOn" + band, 1.0f);
            gate.emplace_back("gateDiv" + band, (float) division);
            gate.emplace_back("gateDepth" + band, 1.0f);
            gate.emplace_back("gateAttack" + band, division % 2 == 0 ? 0.0f : 100.0f);
            gate.emplace_back("gateRelease" + band, division % 2 == 0 ? 0.0f : 100.0f);
        }
        all.push_back({std::string("gate ") + mw::kDivisionNames[(size_t) division], gate});
    }

    Setting bleed = allBands, frozen = allBands, synced = allBands, extremes = allBands;
    for (int b = 0; b < 4; ++b)
    {
        const auto band = std::to_string(b);
        bleed.emplace_back("feedbackAmt" + band, 1.0f);
        bleed.emplace_back("grainDrive" + band, 1.0f);
        frozen.emplace_back("grainFreeze" + band, 1.0f);
        synced.emplace_back("grainSync" + band, 1.0f);
        synced.emplace_back("grainDiv" + band, (float) (7 - b));
        extremes.emplace_back("grainSize" + band, b % 2 == 0 ? 10000.0f : 1.0f);
        extremes.emplace_back("grainDensity" + band, 500.0f);
        extremes.emplace_back("grainPitch" + band, b % 2 == 0 ? 24.0f : -24.0f);
        extremes.emplace_back("grainRevProb" + band, 100.0f);
        extremes.emplace_back("grainScatter" + band, 1.0f);
    }
    bleed.emplace_back("limiterOn", 1.0f);
    all.push_back({"Bleed at full with drive and limiter", bleed});
    all.push_back({"frozen", frozen});
    all.push_back({"grain size synced", synced});
    all.push_back({"grain extremes", extremes});
    all.push_back({"muted in and out", {{"dryIn", -100.0f}, {"masterOut", -100.0f}}});

    Setting heavy;
    for (const auto& [id, value] : mw::testing::heavySettingValues())
        heavy.emplace_back(id, value);
    all.push_back({"heavy", heavy});
    return all;
}

// Parameters are set the way a host's automation reaches them: through setValueNotifyingHost,
// or, as the plug-in wrappers do, setValue followed by the listeners.
struct Change
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float value = 0.0f;
    int atSample = 0;
    bool likeTheWrapper = false;
};

// Everything the host prepares for one block before the audio thread runs it.
struct Block
{
    int numSamples = 0;
    std::vector<Change> changes; // in sample order
    juce::MidiBuffer midi;
    std::optional<double> bpm;
};

class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!bpm)
            return {};
        PositionInfo info;
        info.setBpm(*bpm);
        info.setIsPlaying(true);
        return info;
    }

    std::optional<double> bpm;
};

#pragma clang diagnostic push
// The framework's functions carry no effect attributes; the checking is done at run time.
#pragma clang diagnostic ignored "-Wfunction-effects"

void applyChange(const Change& change) [[clang::nonblocking]]
{
    if (change.likeTheWrapper)
    {
        change.parameter->setValue(change.value);
        change.parameter->sendValueChangedMessageToListeners(change.value);
    }
    else
    {
        change.parameter->setValueNotifyingHost(change.value);
    }
}

// The host's audio callback: the block is split where automation points fall, as hosts with
// sample-accurate automation do, and each part is processed in place.
void runOnAudioThread(mw::MottlewispAudioProcessor& processor, HostPlayHead& playHead,
                      juce::AudioBuffer<float>& audio, Block& block, juce::MidiBuffer& noMidi)
    [[clang::nonblocking]]
{
    playHead.bpm = block.bpm;
    size_t next = 0;
    int done = 0;
    bool first = true;
    do
    {
        while (next < block.changes.size() && block.changes[next].atSample <= done)
            applyChange(block.changes[next++]);
        const int until = next < block.changes.size() ? block.changes[next].atSample : block.numSamples;
        juce::AudioBuffer<float> part(audio.getArrayOfWritePointers(), audio.getNumChannels(), done,
                                      until - done);
        processor.processBlock(part, first ? block.midi : noMidi);
        first = false;
        done = until;
    } while (done < block.numSamples);
}

// Proves the sanitizer is watching: this allocation must be reported.
void allocateOnPurpose() [[clang::nonblocking]]
{
    static void* volatile escape = nullptr;
    escape = ::operator new(16);
    ::operator delete(escape);
}

#pragma clang diagnostic pop

// The host's audio thread: the message thread (main) prepares each block, hands it over and
// waits; the handing over is outside the real-time context.
class AudioThread
{
public:
    AudioThread() : thread([this] { loop(); }) {}

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> l(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void process(mw::MottlewispAudioProcessor& processor, HostPlayHead& playHead,
                 juce::AudioBuffer<float>& audio, Block& block, juce::MidiBuffer& noMidi)
    {
        std::unique_lock<std::mutex> l(mutex);
        job = {&processor, &playHead, &audio, &block, &noMidi};
        wake.notify_all();
        wake.wait(l, [this] { return job.processor == nullptr; });
    }

private:
    struct Job
    {
        mw::MottlewispAudioProcessor* processor = nullptr;
        HostPlayHead* playHead = nullptr;
        juce::AudioBuffer<float>* audio = nullptr;
        Block* block = nullptr;
        juce::MidiBuffer* noMidi = nullptr;
    };

    void loop()
    {
        std::unique_lock<std::mutex> l(mutex);
        for (;;)
        {
            wake.wait(l, [this] { return quit || job.processor != nullptr; });
            if (job.processor == nullptr)
                return;
            const auto j = job;
            l.unlock();
            runOnAudioThread(*j.processor, *j.playHead, *j.audio, *j.block, *j.noMidi);
            l.lock();
            job = {};
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    Job job;
    bool quit = false;
    std::thread thread;
};

class Harness
{
public:
    Harness() : random(20261213) {}

    int blocksRun = 0, runs = 0, nonFinite = 0, learnsCompleted = 0, controllerMessages = 0,
        changesApplied = 0;

    struct Config
    {
        double rate;
        int channels;
        int maxBlock;
        std::vector<int> blockSizes;
    };

    // One instance per setting, prepared again for every configuration as a host does when
    // its sample rate, bus layout or block size changes. Each configuration runs its blocks
    // twice in the setting itself, then once more with the host automating every parameter
    // in turn, before and within the blocks.
    // With an editor open in a window (on a display), the editor's parameter listeners run on
    // the audio thread too, and its refresh runs between the blocks.
    void run(const NamedSetting& setting, const std::vector<Config>& configs, bool withEditor = false)
    {
        mw::MottlewispAudioProcessor processor;
        std::unique_ptr<mw::MottlewispAudioProcessorEditor> editor;
        std::unique_ptr<juce::DocumentWindow> window;
        if (withEditor)
        {
            editor = std::make_unique<mw::MottlewispAudioProcessorEditor>(processor);
            window = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0);
            window->setUsingNativeTitleBar(false);
            window->setContentNonOwned(editor.get(), true);
            window->setVisible(true);
        }
        HostPlayHead playHead;
        juce::MidiBuffer noMidi;
        const auto& parameters = processor.getParameters();
        bool bound = false;

        for (const auto& config : configs)
        {
            for (const auto& [id, value] : setting.values)
                set(processor, id, value);

            mw::testing::HeadlessDriver::Options options;
            options.sampleRate = config.rate;
            options.numChannels = config.channels;
            options.blockSize = config.maxBlock;
            options.seed = 1u + (juce::uint32) runs;
            mw::testing::HeadlessDriver driver(processor, options);
            processor.setPlayHead(&playHead);
            juce::AudioBuffer<float> audio(config.channels, juce::jmax(1, config.maxBlock));

            if (!bound)
                bindControllers(processor, playHead, audio, noMidi);
            bound = true;

            for (int round = 0; round < 3; ++round)
                for (int size : config.blockSizes)
                {
                    Block block;
                    block.numSamples = size;
                    const int pick = random.nextInt(6);
                    block.bpm = pick == 0   ? std::nullopt
                                : pick == 1 ? std::optional<double>(0.0)
                                : pick == 2 ? std::optional<double>(-30.0)
                                            : std::optional<double>(40.0 + 200.0 * random.nextDouble());
                    if (round == 2)
                        for (int k = 0; k < 24; ++k)
                            block.changes.push_back({parameters[nextAutomated++ % parameters.size()],
                                                     random.nextFloat(), size > 0 ? random.nextInt(size) : 0,
                                                     random.nextBool()});
                    std::sort(block.changes.begin(), block.changes.end(),
                              [](const Change& a, const Change& b) { return a.atSample < b.atSample; });
                    addMidi(block.midi, size);

                    for (int ch = 0; ch < config.channels; ++ch)
                        for (int i = 0; i < size; ++i)
                            audio.setSample(ch, i, (random.nextFloat() - 0.5f) * (round == 1 ? 4.0f : 1.0f));

                    const bool wasLearning = processor.midiLearn.getLearningParameterId().isNotEmpty();
                    audioThread.process(processor, playHead, audio, block, noMidi);
                    if (wasLearning && processor.midiLearn.getLearningParameterId().isEmpty())
                        ++learnsCompleted;
                    ++blocksRun;
                    changesApplied += (int) block.changes.size();
                    for (int ch = 0; ch < config.channels; ++ch)
                        for (int i = 0; i < size; ++i)
                            nonFinite += std::isfinite(audio.getSample(ch, i)) ? 0 : 1;

                    learnBetweenBlocks(processor);
                    if (withEditor)
                        mw::testing::pumpMessages(2);
                }
            processor.setPlayHead(nullptr);
            ++runs;
        }
        if (window != nullptr)
        {
            window->setVisible(false);
            window->clearContentComponent();
        }
        window.reset();
        editor.reset();
    }

private:
    AudioThread audioThread;
    juce::Random random;
    int nextAutomated = 0;
    int nextLearn = 0;
    std::vector<int> boundControllers;

    static void set(mw::MottlewispAudioProcessor& processor, const std::string& id, float value)
    {
        auto* parameter = processor.parameters.getParameter(id);
        if (parameter == nullptr)
        {
            std::fprintf(stderr, "rtsan harness: no parameter %s\n", id.c_str());
            std::exit(2);
        }
        mw::setParameterValue(*parameter, value);
    }

    // Some controllers are learnt on the audio thread before the blocks start.
    void bindControllers(mw::MottlewispAudioProcessor& processor, HostPlayHead& playHead,
                         juce::AudioBuffer<float>& audio, juce::MidiBuffer& noMidi)
    {
        boundControllers.clear();
        for (int k = 0; k < 6; ++k)
        {
            const int controller = 10 + 7 * k;
            processor.midiLearn.beginLearning(mw::bandParamId(k * 9 % mw::kNumBandParams, k % 4));
            Block block;
            block.midi.addEvent(juce::MidiMessage::controllerEvent(1 + k, controller, 64), 0);
            audioThread.process(processor, playHead, audio, block, noMidi);
            // The editor's refresh asks, which hands the learn over to the maps.
            if (processor.midiLearn.getParameterForController(controller).isNotEmpty())
                ++learnsCompleted;
            else
            {
                std::fprintf(stderr, "rtsan harness: controller %d was not learnt\n", controller);
                std::exit(2);
            }
            boundControllers.push_back(controller);
        }
    }

    void addMidi(juce::MidiBuffer& midi, int size)
    {
        const int position = size > 0 ? random.nextInt(size) : 0;
        for (int controller : boundControllers)
            midi.addEvent(
                juce::MidiMessage::controllerEvent(1 + random.nextInt(16), controller, random.nextInt(128)),
                position);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 100 + random.nextInt(20), 5), position);
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), position);
        midi.addEvent(juce::MidiMessage::pitchWheel(2, 9000), position);
        midi.addEvent(juce::MidiMessage::programChange(3, 4), position);
        const juce::uint8 sysex[] = {0x7D, 0x01, 0x02};
        midi.addEvent(juce::MidiMessage::createSysExMessage(sysex, (int) sizeof(sysex)), position);
        controllerMessages += (int) boundControllers.size() + 1;
    }

    // What the editor does meanwhile: starts learning a knob (a bound one, so the learn steals,
    // or a fresh one), cancels, clears a binding.
    void learnBetweenBlocks(mw::MottlewispAudioProcessor& processor)
    {
        auto& manager = processor.midiLearn;
        const int step = nextLearn++;
        if (!manager.getLearningParameterId().isEmpty())
        {
            if (step % 5 == 0)
                manager.cancelLearning();
            return;
        }
        if (step % 3 == 0)
            manager.beginLearning(mw::bandParamId(step % mw::kNumBandParams, step % 4));
        else if (step % 7 == 1 && !boundControllers.empty())
            manager.clearMapping(
                manager.getParameterForController(boundControllers[(size_t) step % boundControllers.size()]));
        else // the editor's refresh reads the bindings, handing a completed learn over to the maps
            manager.getControllerForParameter(mw::bandParamId(0, 0));
    }
};

// One report of the sanitizer's log, with the functions of its stack in order.
struct Report
{
    std::string text;
    std::string call;
    std::vector<std::string> frames;
};

std::vector<Report> readReports(const std::string& path)
{
    std::ifstream in(path);
    std::vector<Report> reports;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.find("ERROR: RealtimeSanitizer") != std::string::npos)
            reports.emplace_back();
        if (reports.empty())
            continue;
        auto& report = reports.back();
        report.text += line + "\n";
        if (const auto tick = line.find('`'); tick != std::string::npos && report.call.empty())
            report.call = line.substr(tick + 1, line.find('`', tick + 1) - tick - 1);
        // "    #3 0x55d0 in Function(args) file:line:column"
        const auto hash = line.find('#');
        const auto in_ = line.find(" in ");
        if (hash != std::string::npos && in_ != std::string::npos &&
            line.compare(0, hash, std::string(hash, ' ')) == 0)
            report.frames.push_back(line.substr(in_ + 4));
    }
    return reports;
}

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool isLockPlumbing(const std::string& frame)
{
    for (const char* prefix : {"juce::CriticalSection::enter", "juce::CriticalSection::exit",
                               "juce::GenericScopedLock<", "juce::GenericScopedUnlock<"})
        if (startsWith(frame, prefix))
            return true;
    return false;
}

// The allowed taker of the lock this report is about, or nothing when it is not one.
std::optional<std::string> allowedLock(const Report& report)
{
    if (report.call != "pthread_mutex_lock" && report.call != "pthread_mutex_unlock")
        return std::nullopt;
    // #0 is the interceptor; the framework's lock must be what called it.
    size_t i = 1;
    if (i >= report.frames.size() || !isLockPlumbing(report.frames[i]))
        return std::nullopt;
    while (i < report.frames.size() && isLockPlumbing(report.frames[i]))
        ++i;
    if (i >= report.frames.size())
        return std::nullopt;
    for (const auto& [taker, what] : kAllowedLockTakers)
        if (startsWith(report.frames[i], taker))
            return what;
    return std::nullopt;
}
} // namespace

int main()
{
    const auto home = mw::testing::useScratchHome();
    const auto logBase = home + "/rtsan";
    __sanitizer_set_report_path(logBase.c_str());

    int status = 0;
    Harness harness;
    {
        mw::testing::tolerateXErrors();
        juce::ScopedJuceInitialiser_GUI juce;
        allocateOnPurpose();

        const auto all = settings();
        const std::vector<int> cycle(std::begin(kBlockSizes), std::end(kBlockSizes));
        std::vector<Harness::Config> everyRate;
        for (double rate : kSampleRates)
            for (int channels : {1, 2})
                everyRate.push_back({rate, channels, 4096, cycle});
        for (const auto& setting : all)
            harness.run(setting, everyRate);

        // Each block size as the host's announced maximum, too.
        std::vector<Harness::Config> eachMaximum;
        for (int size : kBlockSizes)
            for (double rate : {22050.0, 48000.0, 192000.0})
                for (int channels : {1, 2})
                    eachMaximum.push_back({rate, channels, size, {size, size, size}});
        harness.run(all.back(), eachMaximum);

        // The editor open while the host automates and controllers arrive: its listeners must
        // not post, lock or allocate on the audio thread either.
        const bool display = mw::testing::haveDisplay();
        if (display)
        {
            // Drawn in software, so nothing depends on the display's OpenGL.
            setenv("MOTTLEWISP_SOFTWARE_RENDERING", "1", 1);
            std::vector<Harness::Config> someRates;
            for (double rate : {44100.0, 96000.0})
                for (int channels : {1, 2})
                    someRates.push_back({rate, channels, 4096, cycle});
            for (const auto& setting : all)
                if (setting.name == "heavy" || setting.name == "LFO Rand synced" || setting.name == "default")
                    harness.run(setting, someRates, true);
        }
        std::printf("rtsan harness: editor open during %s\n",
                    display ? "3 settings at 44.1 and 96 kHz"
                            : "nothing (no display; run it under xvfb-run)");

        std::printf(
            "rtsan harness: %zu settings x %zu sample rates x mono and stereo, blocks of 0, 1, 7, 512 and "
            "4096 samples: %d runs, %d blocks, %d parameter changes from the host, %d controller messages, "
            "%d learns completed on the audio thread\n",
            all.size(), std::size(kSampleRates), harness.runs, harness.blocksRun, harness.changesApplied,
            harness.controllerMessages, harness.learnsCompleted);
        if (harness.nonFinite > 0)
        {
            std::printf("rtsan harness: %d output samples were not finite\n", harness.nonFinite);
            status = 1;
        }
    }

    const auto reports = readReports(logBase + "." + std::to_string(getpid()));
    std::map<std::string, int> allowed;
    bool sawOwnAllocation = false;
    int violations = 0;
    for (const auto& report : reports)
    {
        if (const auto what = allowedLock(report))
        {
            ++allowed[*what + " (" + report.call + ")"];
            continue;
        }
        const bool own = std::any_of(report.frames.begin(), report.frames.end(), [](const std::string& f) {
            return f.find("allocateOnPurpose") != std::string::npos;
        });
        if (own)
        {
            sawOwnAllocation = true;
            continue;
        }
        ++violations;
        std::fputs(report.text.c_str(), stdout);
    }
    for (const auto& [what, count] : allowed)
        std::printf("rtsan harness: allowed, %s: %d distinct stacks\n", what.c_str(), count);
    if (!sawOwnAllocation)
    {
        std::printf("rtsan harness: the sanitizer did not report an allocation made on purpose; it is not "
                    "checking\n");
        status = 1;
    }
    std::printf("rtsan harness: %d violations\n", violations);
    juce::File(home).deleteRecursively();
    return violations > 0 ? 1 : status;
}
