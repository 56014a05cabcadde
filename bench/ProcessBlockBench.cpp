// Real-time factors (seconds of audio per CPU second) of processBlock at 48 kHz, stereo,
// 512-sample blocks, for the default and the heavy setting, each next to the plain reference
// engine in the same run. The summary at the end prints the speed-ups as ratios.
#include "core/PluginProcessor.h"
#include "reference/MultibandEngine.h"
#include "support/HeavySetting.h"

#include <benchmark/benchmark.h>

#include <map>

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

void applySetting(MottlewispAudioProcessor& p, Setting setting)
{
    if (setting != Setting::Heavy)
        return;
    for (const auto& [id, value] : mwtest::heavySettingValues())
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

    MottlewispAudioProcessor processor;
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

void BM_ProcessBlock_Default(benchmark::State& s) { runBenchmark<true>(s, Setting::Default); }
void BM_ProcessBlock_Heavy(benchmark::State& s) { runBenchmark<true>(s, Setting::Heavy); }
void BM_Reference_Default(benchmark::State& s) { runBenchmark<false>(s, Setting::Default); }
void BM_Reference_Heavy(benchmark::State& s) { runBenchmark<false>(s, Setting::Heavy); }

BENCHMARK(BM_Reference_Default)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ProcessBlock_Default)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Reference_Heavy)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ProcessBlock_Heavy)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Collects each benchmark's real-time factor for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (auto it = run.counters.find("realtime_factor"); it != run.counters.end())
                factors[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = it->second.value;
    }

    std::map<std::string, double> factors;
};
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nReal-time factors (seconds of audio per CPU second), 48 kHz stereo, 512-sample blocks:\n");
    for (const char* setting : {"Default", "Heavy"})
    {
        const auto optimised = reporter.factors.find(std::string("BM_ProcessBlock_") + setting);
        const auto reference = reporter.factors.find(std::string("BM_Reference_") + setting);
        if (optimised == reporter.factors.end() || reference == reporter.factors.end())
            continue;
        std::printf("  %-8s processBlock %8.1f x real time, reference %8.1f x real time: %.2f times faster\n",
                    setting, optimised->second, reference->second, optimised->second / reference->second);
    }
    return 0;
}
