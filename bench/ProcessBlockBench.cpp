// Real-time factors (seconds of audio per CPU second) of processBlock at 48 kHz, stereo, in
// blocks of 32, 64, 128 and 512 samples, for the default and the heavy setting, each next to the
// plain reference engine in the same run, and what a block of one sample costs (what every block
// pays whatever its length). The summary at the end prints them as a table with the speed-ups
// and the share of the 512-sample factor each size keeps; the time to create and prepare an
// instance; the memory one instance keeps; what one instance costs in a session of sixteen next
// to what it costs alone; and, block by block over a minute of audio in 64-sample blocks, the
// median, 99th and 99.9th percentile and slowest block, and where the slowest happen.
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
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kNoiseBlocks = 64;
// The block sizes measured; every one divides the noise's length.
constexpr int kBlockSizes[] = {32, 64, 128, 512};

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
    Rig(Setting setting, int blockSize) : buffer(2, blockSize)
    {
        applySetting(processor, setting);
        processor.setRandomSeed(1);
        processor.prepareToPlay(kSampleRate, blockSize);
        reference.setRandomSeed(1);
        reference.prepare(kSampleRate, blockSize, 2, processor.handles, display());
    }

    mw::BandDisplayValues display() { return {centres, widths}; }

    void loadBlock(int index)
    {
        const int size = buffer.getNumSamples();
        const int start = (int) (((juce::int64) index * size) % noise.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, noise, ch, start, size);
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
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// One iteration is one block of state.range(0) samples.
template <bool optimised>
void runBenchmark(benchmark::State& state, Setting setting)
{
    const int blockSize = (int) state.range(0);
    Rig rig(setting, blockSize);
    int index = 0;
    // Two seconds first, so the grain engines are in their steady state.
    for (; index < (int) (2 * kSampleRate / blockSize); ++index)
        optimised ? rig.processOptimised(index) : rig.processReference(index);

    for (auto _ : state)
    {
        optimised ? rig.processOptimised(index) : rig.processReference(index);
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
        ++index;
    }
    state.SetLabel(optimised ? mw::engineKernels().name : "reference");
    state.counters["realtime_factor"] =
        benchmark::Counter((double) blockSize / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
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

// The block sizes, and for processBlock also a block of one sample: its cost is what every
// block pays whatever its length.
void blockSizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("block");
    for (const int size : kBlockSizes)
        b->Arg(size);
    b->Unit(benchmark::kMicrosecond)->MinTime(1.0);
}
void blockSizesAndOneSample(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    blockSizes(b);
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

BENCHMARK(BM_Reference_Default)->Apply(blockSizes);
BENCHMARK(BM_ProcessBlock_Default)->Apply(blockSizesAndOneSample);
BENCHMARK(BM_Reference_Heavy)->Apply(blockSizes);
BENCHMARK(BM_ProcessBlock_Heavy)->Apply(blockSizesAndOneSample);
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
            const auto& name = run.run_name.function_name;
            if (auto it = run.counters.find("realtime_factor"); it != run.counters.end())
                factors[{name, blockOf(run.run_name.args)}].push_back(it->second.value);
            if (name == "BM_CreateAndPrepare" && run.iterations > 0)
                createMs = run.GetAdjustedRealTime();
        }
    }

    // "block:64" is 64.
    static int blockOf(const std::string& args)
    {
        const auto colon = args.find(':');
        return colon == std::string::npos ? 0 : std::atoi(args.c_str() + colon + 1);
    }

    // Real-time factors, one per repetition, by benchmark and block size.
    std::map<std::pair<std::string, int>, std::vector<double>> factors;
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

// The table of real-time factors: each setting and block size with the reference beside it,
// the speed-up, and the share of its 512-sample factor each size keeps; and the cost of a block
// of one sample. Medians over the repetitions, with their ranges when there are several.
void reportFactors(const SummaryReporter& reporter)
{
    if (reporter.factors.empty())
        return;
    const auto find = [&](const std::string& name, int block) -> const std::vector<double>* {
        const auto it = reporter.factors.find({name, block});
        return it == reporter.factors.end() ? nullptr : &it->second;
    };
    std::printf("\nReal-time factors (seconds of audio per CPU second), 48 kHz stereo, %s kernels; medians "
                "(ranges) over the repetitions:\n",
                mw::engineKernels().name);
    std::printf("  %-8s %6s  %-28s %-28s %9s %8s\n", "setting", "block", "processBlock", "reference", "x ref",
                "of 512");
    for (const char* setting : {"Default", "Heavy"})
    {
        const auto* at512 = find(std::string("BM_ProcessBlock_") + setting, kBlock);
        for (const int block : kBlockSizes)
        {
            const auto* fast = find(std::string("BM_ProcessBlock_") + setting, block);
            const auto* plain = find(std::string("BM_Reference_") + setting, block);
            if (fast == nullptr)
                continue;
            const auto range = [](const std::vector<double>& v) {
                char text[64];
                const auto [low, high] = std::minmax_element(v.begin(), v.end());
                std::snprintf(text, sizeof text, "%7.1f (%.1f-%.1f)", median(v), *low, *high);
                return std::string(text);
            };
            std::printf("  %-8s %6d  %-28s %-28s", setting, block, range(*fast).c_str(),
                        plain != nullptr ? range(*plain).c_str() : "-");
            if (plain != nullptr)
                std::printf(" %8.2fx", median(*fast) / median(*plain));
            else
                std::printf(" %9s", "-");
            if (at512 != nullptr)
                std::printf(" %7.1f%%", 100.0 * median(*fast) / median(*at512));
            std::printf("\n");
        }
        if (const auto* one = find(std::string("BM_ProcessBlock_") + setting, 1))
        {
            const double us = 1e6 / kSampleRate / median(*one);
            std::printf("  %-8s %6d  %.2f us per block: the fixed cost of a block\n", setting, 1, us);
        }
    }
}

// Every block of a minute of the demo signal in 64-sample blocks, timed one by one from a freshly
// prepared instance, several times over with the same seed: the median, the 99th and 99.9th
// percentiles and the slowest block of each run, and where the slowest happen. Each block is
// timed twice: by the steady clock (what the host's deadline sees, including the time the
// machine gave to other processes) and by the thread's CPU clock (the work alone). A block whose
// work makes it slow is slow in every run; one the machine slowed (another process, an
// interrupt) is slow in one. So the slowest of each block's fastest time over the runs is the
// slowest block that recurs.
double threadMicroseconds() noexcept
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e6 * (double) t.tv_sec + 1e-3 * (double) t.tv_nsec;
}

double quantile(std::vector<double> v, double q)
{
    const auto k = (size_t) std::min((double) v.size() - 1.0, q * (double) v.size());
    std::nth_element(v.begin(), v.begin() + (long) k, v.end());
    return v[k];
}

void reportTimes(const char* setting, const char* clock, const std::vector<std::vector<double>>& times,
                 double budgetUs)
{
    const auto blocks = times[0].size();
    for (size_t run = 0; run < times.size(); ++run)
    {
        const auto& t = times[run];
        std::vector<size_t> order(blocks);
        for (size_t b = 0; b < blocks; ++b)
            order[b] = b;
        std::partial_sort(order.begin(), order.begin() + 5, order.end(),
                          [&](size_t x, size_t y) { return t[x] > t[y]; });
        const double med = quantile(t, 0.5), p999 = quantile(t, 0.999);
        std::printf("  %-7s %-6s run %zu: median %6.1f us, 99%% %6.1f, 99.9%% %6.1f (%.1fx median), slowest "
                    "%7.1f (%.1f %% of the budget) at blocks",
                    setting, clock, run + 1, med, quantile(t, 0.99), p999, p999 / med, t[order[0]],
                    100.0 * t[order[0]] / budgetUs);
        for (size_t k = 0; k < 5; ++k)
            std::printf(" %zu (%.0f)", order[k], t[order[k]]);
        std::printf("\n");
    }
    std::vector<double> fastest(times[0]);
    for (const auto& t : times)
        for (size_t b = 0; b < blocks; ++b)
            fastest[b] = std::min(fastest[b], t[b]);
    const auto worst = std::max_element(fastest.begin(), fastest.end());
    const double med = quantile(fastest, 0.5), p999 = quantile(fastest, 0.999);
    std::printf("  %-7s %-6s each block's fastest of the runs: median %6.1f us, 99.9%% %6.1f (%.1fx median), "
                "slowest %7.1f at block %ld (%.1f %% of the budget)\n",
                setting, clock, med, p999, p999 / med, *worst, (long) (worst - fastest.begin()),
                100.0 * *worst / budgetUs);
}

void reportBlockTimes(int runs)
{
    constexpr int block = 64;
    constexpr int blocks = (int) (60.0 * kSampleRate) / block;
    const double budgetUs = 1e6 * block / kSampleRate;
    const auto& demo = demoSignal();
    std::printf("\nBlock by block, %d blocks of %d samples (%.0f s of the demo signal) from a fresh "
                "instance, %d runs, %s kernels; budget %.0f us a block:\n",
                blocks, block, blocks * block / kSampleRate, runs, mw::engineKernels().name, budgetUs);
    for (const auto setting : {Setting::Default, Setting::Heavy})
    {
        std::vector<std::vector<double>> wall((size_t) runs, std::vector<double>((size_t) blocks));
        auto cpu = wall;
        for (size_t run = 0; run < (size_t) runs; ++run)
        {
            auto processor = std::make_unique<mw::MottlewispAudioProcessor>();
            applySetting(*processor, setting);
            processor->setRandomSeed(1);
            processor->prepareToPlay(kSampleRate, block);
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            for (size_t b = 0; b < (size_t) blocks; ++b)
            {
                const int start = (int) ((b * block) % (size_t) demo.getNumSamples());
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom(ch, 0, demo, ch, start, block);
                // The steady clock inside the CPU clock, whose reading is a system call.
                const double cpuBefore = threadMicroseconds();
                const auto wallBefore = std::chrono::steady_clock::now();
                processor->processBlock(buffer, midi);
                const auto wallAfter = std::chrono::steady_clock::now();
                cpu[run][b] = threadMicroseconds() - cpuBefore;
                wall[run][b] = std::chrono::duration<double, std::micro>(wallAfter - wallBefore).count();
            }
        }
        const char* name = setting == Setting::Heavy ? "Heavy" : "Default";
        reportTimes(name, "steady", wall, budgetUs);
        reportTimes(name, "cpu", cpu, budgetUs);
    }
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // --block_times_runs=N: how many times the block-by-block timing runs (0: not at all).
    int blockTimeRuns = 3;
    for (int i = 1; i < argc; ++i)
        if (const std::string arg = argv[i]; arg.rfind("--block_times_runs=", 0) == 0)
        {
            blockTimeRuns = std::max(0, std::atoi(arg.c_str() + 19));
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    reportInstance();
    benchmark::AddCustomContext("kernels", mw::engineKernels().name);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reportFactors(reporter);
    if (const auto create = reporter.createMs; create > 0.0)
        std::printf("Creating and preparing an instance: %.1f ms\n", create);
    reportSessions(reporter);
    if (blockTimeRuns > 0)
        reportBlockTimes(blockTimeRuns);
    return 0;
}
