// Real-time factors (seconds of audio per CPU second) of processBlock at 48 kHz, stereo,
// 512-sample blocks, for the default and the heavy setting, each next to the plain reference
// engine in the same run. The summary at the end prints the speed-ups as ratios, the time to
// create and prepare an instance, the memory one instance keeps, and what one instance costs
// in a session of sixteen next to what it costs alone.
#include "core/PluginProcessor.h"
#include "engine/EngineKernels.h"
#include "engine/GrainEngine.h"
#include "reference/MultibandEngine.h"
#include "support/DemoSignal.h"
#include "support/HeavySetting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kNoiseBlocks = 64;

enum class Setting
{
    Default,
    Heavy
};

void applySetting(mw::MottlewispAudioProcessor& p, Setting setting)
{
    if (setting != Setting::Heavy)
        return;
    for (const auto& [id, value] : mw::testing::heavySettingValues())
        if (auto* param = p.parameters.getParameter(id))
            param->setValueNotifyingHost(param->convertTo0to1(value));
}

// Input: a few seconds of noise, cycled.
juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> noise(2, kBlock * kNoiseBlocks);
    juce::Random random(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);
    return noise;
}

struct Rig
{
    explicit Rig(Setting setting)
    {
        applySetting(processor, setting);
        processor.setRandomSeed(1);
        processor.prepareToPlay(kSampleRate, kBlock);
        reference.setRandomSeed(1);
        reference.prepare(kSampleRate, kBlock, 2, processor.handles, display());
    }

    mw::BandDisplayValues display() { return {centres, widths}; }

    void loadBlock(int index)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, (index % kNoiseBlocks) * kBlock, kBlock);
    }

    void processOptimised(int index)
    {
        loadBlock(index);
        processor.processBlock(buffer, midi);
    }

    // The reference engine driven the way processBlock drives the engine: input gain, then
    // the engine, with the same parameter handles.
    void processReference(int index)
    {
        juce::ScopedNoDenormals noDenormals;
        loadBlock(index);
        buffer.applyGain(mw::decibelsToGain(processor.handles.dryIn->get()));
        reference.process(buffer, 120.0, processor.handles, display());
    }

    mw::MottlewispAudioProcessor processor;
    mwref::MultibandEngine reference;
    std::array<std::atomic<float>, mw::kEngineBands> centres{}, widths{};
    juce::AudioBuffer<float> noise = makeNoise();
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
};

template <bool optimised>
void runBenchmark(benchmark::State& state, Setting setting)
{
    Rig rig(setting);
    int index = 0;
    // Two seconds first, so the grain engines are in their steady state.
    for (; index < (int) (2 * kSampleRate / kBlock); ++index)
        optimised ? rig.processOptimised(index) : rig.processReference(index);

    for (auto _ : state)
    {
        optimised ? rig.processOptimised(index) : rig.processReference(index);
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
        ++index;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter((double) kBlock / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ProcessBlock_Default(benchmark::State& s)
{
    runBenchmark<true>(s, Setting::Default);
}
void BM_ProcessBlock_Heavy(benchmark::State& s)
{
    runBenchmark<true>(s, Setting::Heavy);
}
void BM_Reference_Default(benchmark::State& s)
{
    runBenchmark<false>(s, Setting::Default);
}
void BM_Reference_Heavy(benchmark::State& s)
{
    runBenchmark<false>(s, Setting::Heavy);
}

// Creating and preparing an instance, as a host does when it loads the plug-in into a project.
void BM_CreateAndPrepare(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<mw::MottlewispAudioProcessor>();
        processor->prepareToPlay(kSampleRate, kBlock);
        benchmark::DoNotOptimize(processor.get());
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Reference_Default)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ProcessBlock_Default)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Reference_Heavy)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ProcessBlock_Heavy)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CreateAndPrepare)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A host's session: one instance per track, each with its own buffers and its own input, all
// processed on one thread, track after track, every block. Between two blocks of one instance
// the other fifteen run, so whatever it keeps in the caches has to survive them.
constexpr int kSessionTracks = 16;
constexpr double kDemoSeconds = 8.0;
// Tracks start this far apart in the demo (about half a second, off the beat), so each plays
// different audio.
constexpr int kTrackOffset = 24007;

const juce::AudioBuffer<float>& demoSignal()
{
    static const auto demo = mw::testing::makeDemoSignal(kSampleRate, kDemoSeconds);
    return demo;
}

struct Track
{
    Track(Setting setting, int index) : position(index * kTrackOffset)
    {
        applySetting(processor, setting);
        processor.setRandomSeed((juce::uint32) index + 1);
        processor.prepareToPlay(kSampleRate, kBlock);
    }

    void process()
    {
        const auto& demo = demoSignal();
        const int length = demo.getNumSamples();
        for (int done = 0; done < kBlock;)
        {
            const int start = (position + done) % length;
            const int count = std::min(kBlock - done, length - start);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, done, demo, ch, start, count);
            done += count;
        }
        position = (position + kBlock) % length;
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    mw::MottlewispAudioProcessor processor;
    juce::AudioBuffer<float> buffer{2, kBlock};
    juce::MidiBuffer midi;
    int position;
};

// One iteration is one host block: every track in turn. The counters give each instance's
// share: CPU time per block and real-time factor.
void runSession(benchmark::State& state, Setting setting)
{
    const int tracks = (int) state.range(0);
    std::vector<std::unique_ptr<Track>> session;
    for (int t = 0; t < tracks; ++t)
        session.push_back(std::make_unique<Track>(setting, t));
    for (int block = 0; block < (int) (2 * kSampleRate / kBlock); ++block)
        for (auto& track : session)
            track->process();

    for (auto _ : state)
        for (auto& track : session)
            track->process();

    state.SetLabel(mw::engineKernels().name);
    state.counters["instances"] = tracks;
    state.counters["time_each"] = benchmark::Counter(tracks, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
    state.counters["rt_factor_each"] =
        benchmark::Counter(tracks * kBlock / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Session_Default(benchmark::State& s)
{
    runSession(s, Setting::Default);
}
void BM_Session_Heavy(benchmark::State& s)
{
    runSession(s, Setting::Heavy);
}

BENCHMARK(BM_Session_Default)
    ->ArgName("instances")
    ->Arg(1)
    ->Arg(kSessionTracks)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_Session_Heavy)
    ->ArgName("instances")
    ->Arg(1)
    ->Arg(kSessionTracks)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// Collects each benchmark's real-time factor for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration)
                continue;
            if (const auto& function = run.run_name.function_name; function.rfind("BM_Session_", 0) == 0)
            {
                if (auto it = run.counters.find("time_each"); it != run.counters.end())
                    sessions[{function.substr(11), run.run_name.args}].push_back(1e6 * it->second.value);
                continue;
            }
            const auto name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            if (auto it = run.counters.find("realtime_factor"); it != run.counters.end())
                factors[name].push_back(it->second.value);
            if (name == "BM_CreateAndPrepare" && run.iterations > 0)
                createMs = run.GetAdjustedRealTime();
        }
    }

    // Real-time factors, one per repetition, by benchmark.
    std::map<std::string, std::vector<double>> factors;
    double createMs = 0.0;
    // Microseconds per instance and block, one value per repetition, by setting and arguments.
    std::map<std::pair<std::string, std::string>, std::vector<double>> sessions;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Each instance's cost in the session next to one instance alone, from the medians over the
// repetitions (--benchmark_repetitions; with --benchmark_enable_random_interleaving the two
// are measured alternately, so a change in the machine's other load hits both alike).
void reportSessions(const SummaryReporter& reporter)
{
    const double blockUs = 1e6 * kBlock / kSampleRate;
    bool header = false;
    for (const char* setting : {"Default", "Heavy"})
    {
        const auto alone = reporter.sessions.find({setting, "instances:1"});
        const auto many = reporter.sessions.find({setting, "instances:" + std::to_string(kSessionTracks)});
        if (alone == reporter.sessions.end() || many == reporter.sessions.end())
            continue;
        if (!header)
            std::printf(
                "\nA session of %d instances on one thread, each block track after track (%s kernels), "
                "per instance:\n",
                kSessionTracks, mw::engineKernels().name);
        header = true;
        const double aloneUs = median(alone->second), manyUs = median(many->second);
        std::printf(
            "  %-8s alone %7.1f us per block (%6.1f x real time), in the session %7.1f us (%6.1f x real "
            "time): %+.1f %%",
            setting, aloneUs, blockUs / aloneUs, manyUs, blockUs / manyUs, 100.0 * (manyUs / aloneUs - 1.0));
        if (alone->second.size() > 1 || many->second.size() > 1)
        {
            const auto [aloneLow, aloneHigh] =
                std::minmax_element(alone->second.begin(), alone->second.end());
            const auto [manyLow, manyHigh] = std::minmax_element(many->second.begin(), many->second.end());
            std::printf(
                " (medians of %zu and %zu runs; alone %.1f to %.1f us, in the session %.1f to %.1f us)",
                alone->second.size(), many->second.size(), *aloneLow, *aloneHigh, *manyLow, *manyHigh);
        }
        std::printf("\n");
    }
}

struct MemoryUse
{
    double residentMB; // resident set of the process
    double heapMB;     // heap in use, small and large blocks
};

MemoryUse memoryNow()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    const auto heap = mallinfo2();
    return {(double) resident * (double) sysconf(_SC_PAGESIZE) / 1e6,
            (double) (heap.uordblks + heap.hblkhd) / 1e6};
}

// The memory one instance keeps once it has been created, prepared and has processed a second of
// the heavy setting (so every working buffer has been touched), and how long the first instance
// of the process took to create and prepare, one-time initialisation included.
void reportInstance()
{
    const auto start = std::chrono::steady_clock::now();
    {
        mw::MottlewispAudioProcessor first;
        first.prepareToPlay(kSampleRate, kBlock);
    }
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    const auto before = memoryNow();
    auto processor = std::make_unique<mw::MottlewispAudioProcessor>();
    applySetting(*processor, Setting::Heavy);
    processor->prepareToPlay(kSampleRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    const auto noise = makeNoise();
    for (int block = 0; block < (int) kSampleRate / kBlock; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, (block % kNoiseBlocks) * kBlock, kBlock);
        processor->processBlock(buffer, midi);
    }
    const auto after = memoryNow();
    const double rings = 8.0 * mw::kCaptureLength * sizeof(float) / 1e6;

    std::printf(
        "\nOne instance: resident %.1f MB (capture rings %.1f MB, everything else %.1f MB); heap in use "
        "%.1f MB\n",
        after.residentMB - before.residentMB, rings, after.residentMB - before.residentMB - rings,
        after.heapMB - before.heapMB);
    std::printf("First instance of the process created and prepared in %.1f ms (one-time initialisation "
                "included); kernels: %s\n",
                firstMs, mw::engineKernels().name);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    reportInstance();
    benchmark::AddCustomContext("kernels", mw::engineKernels().name);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (!reporter.factors.empty())
        std::printf(
            "\nReal-time factors (seconds of audio per CPU second), 48 kHz stereo, 512-sample blocks:\n");
    for (const char* setting : {"Default", "Heavy"})
    {
        const auto optimised = reporter.factors.find(std::string("BM_ProcessBlock_") + setting);
        const auto reference = reporter.factors.find(std::string("BM_Reference_") + setting);
        if (optimised == reporter.factors.end() || reference == reporter.factors.end())
            continue;
        const double fast = median(optimised->second), plain = median(reference->second);
        std::printf("  %-8s processBlock %8.1f x real time, reference %8.1f x real time: %.2f times faster",
                    setting, fast, plain, fast / plain);
        // With repetitions (and --benchmark_enable_random_interleaving, measured alternately, so
        // that the machine's other load hits both alike), the medians and their ranges.
        if (optimised->second.size() > 1 || reference->second.size() > 1)
        {
            const auto [fastLow, fastHigh] =
                std::minmax_element(optimised->second.begin(), optimised->second.end());
            const auto [plainLow, plainHigh] =
                std::minmax_element(reference->second.begin(), reference->second.end());
            std::printf(" (medians of %zu and %zu runs; processBlock %.1f to %.1f, reference %.1f to %.1f)",
                        optimised->second.size(), reference->second.size(), *fastLow, *fastHigh, *plainLow,
                        *plainHigh);
        }
        std::printf("\n");
    }
    if (const auto create = reporter.createMs; create > 0.0)
        std::printf("Creating and preparing an instance: %.1f ms\n", create);
    reportSessions(reporter);
    return 0;
}
