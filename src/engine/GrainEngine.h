#pragma once

#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"
#include "engine/GrainControls.h"
#include "engine/RingStorage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace mw
{
inline constexpr int kMaxGrains = 16;

struct GrainVoice
{
    float position = 0.0f; // read position in the capture ring, unwrapped
    float rate = 1.0f;     // samples per output sample, always positive
    float phase = 0.0f;    // window phase; the grain ends at 1
    float phaseIncrement = 0.0f;
    float length = 0.0f; // in samples
    float amplitude = 1.0f;
    bool active = false;
    bool reversed = false;
};

// One channel of one band as a granular texture: records its input into a long ring and
// replays up to kMaxGrains windowed, pitch-shifted, optionally reversed and saturated grains of
// it, blended with the input by a ducked equal-power crossfade.
//
// A block is worked in three passes. A scalar pass runs the spawn clock (GrainClock.cpp): the
// random draws, the voice slots, the grain starts, the smoothed grain count and the sample at
// which each grain ends, all exactly as the reference decides them sample by sample. Then each
// grain is rendered over its run of samples by the grain kernel (GrainRender.cpp); its window
// phases and read positions are the very sums the reference reaches (StepRuns.h). Last, the wet
// envelope and the blend (GrainBlend.cpp). What is exact and what is within a bound: see
// docs/engine.md, "The contract with the reference".
class GrainEngine
{
public:
    // Seeded once from the operating system.
    GrainEngine();
    explicit GrainEngine(std::uint32_t seed);

    // Allocates the ring the first time; afterwards only clears it.
    void prepare(double sampleRate, float attackCoeff, float releaseCoeff);

    // Up to kEngineChunk samples with controls derived at this engine's sample rate. Input and
    // output may be the same buffer.
    void process(const float* input, float* output, int numSamples, const GrainBlock& block) noexcept;

    // The same in two steps, for engines that work side by side. First the spawn clocks of
    // several engines over the same stretch, each with its own controls: they need nothing of
    // the audio, so the engines of all bands can run them together and overlap their chains of
    // dependent arithmetic.
    static void runClocks(GrainEngine* const* engines, const GrainBlock* const* blocks, int numEngines,
                          int numSamples) noexcept;
    // After its clock has run: asks the processor for the lines of the capture ring the stretch
    // will read and write, so that they arrive while other work runs.
    void prefetchStretch(int numSamples) const noexcept;
    // Then the audio of the stretch whose clock has run: records the input and renders the grains
    // (listen), follows the wet envelope (followEnvelopes, for several engines side by side, whose
    // chains of dependent arithmetic then overlap), and blends (output may be the input). play
    // takes the three steps for one engine.
    void play(const float* input, float* output, int numSamples, const GrainBlock& block) noexcept;
    void listen(const float* input, int numSamples, const GrainBlock& block) noexcept;
    static void followEnvelopes(GrainEngine* const* engines, int numEngines, int numSamples) noexcept;
    void blend(const float* input, float* output, int numSamples, const GrainBlock& block) noexcept;
    // Any number of samples; derives the controls itself.
    void process(const float* input, float* output, int numSamples, const GrainControls& controls) noexcept;
    float processSample(float input, const GrainSettings& settings) noexcept;

    // Reproducible grains for tests and offline renders.
    void setSeed(std::uint32_t seed);

    // Forgets everything heard so far (ring, voices, envelopes); used when the signal that
    // reached the engine was not finite.
    void clearState() noexcept;

    // The arrays a stretch is worked in, from its clock to its blend: nothing in them is read for
    // a later stretch. An engine has its own; the multiband engine lends each of its engines a set
    // for each of its blocks instead, so that the instances of a process work in the same memory
    // (see EngineWork).
    struct Work;
    // The runs of each grain's window phases and read positions, written before its kernel reads
    // them, at most one run per sample; engines that render one after another can share a set.
    struct RenderRuns
    {
        std::array<ValueRun, kEngineChunk> phase{};
        std::array<ValueRun, kEngineChunk> position{};
    };
    // Works in these from now on instead of its own (null for its own again).
    void useWorkingMemory(Work* lentWork, RenderRuns* lentRuns) noexcept;

    // Uses these kernels instead of the widest the processor runs (tests compare them).
    void setKernels(const EngineKernels& newKernels) noexcept { kernels = &newKernels; }

    // Receives every tick of the spawn clock from now on (null to stop); for tests and
    // diagnostics. Not for the audio thread: the log grows.
    void setClockLog(std::vector<GrainClockTick>* log) noexcept { clockLog = log; }

    struct RingView
    {
        const float* data;
        std::size_t length;
        std::size_t size() const noexcept { return length; }
        float operator[](std::size_t i) const noexcept { return data[i]; }
    };

    // Read-only views for tests and diagnostics.
    GrainVoice getVoice(int index) const noexcept;
    int getNumActiveVoices() const noexcept { return activeCount; }
    int getWritePosition() const noexcept { return writePosition; }
    float getSamplesSinceSpawn() const noexcept { return samplesSinceSpawn; }
    float getIntervalFactor() const noexcept { return intervalFactor; }
    float getActiveGrainAverage() const noexcept { return activeGrainAverage; }
    float getWetEnvelope() const noexcept { return wetEnvelope; }
    double getSampleRate() const noexcept { return sampleRate; }
    std::int64_t getGrainsStarted() const noexcept { return grainsStarted; }
    const std::mt19937& getRandomGenerator() const noexcept { return rng; }
    RingView getCaptureBuffer() const noexcept;

private:
    struct Voice
    {
        float position = 0.0f;
        float phase = 0.0f;
        float step = 1.0f; // the rate, negative when reversed
        float phaseIncrement = 0.0f;
        float length = 0.0f;
        float amplitude = 1.0f;
        std::int64_t remaining = 0; // samples still to render
    };

    // One grain's samples within the block being processed.
    struct Life
    {
        int slot, start, count;
        Voice voice; // as it stands at the first of those samples

        // Its first read position and the last one estimated from the step, before the exact
        // positions are known: the lower and the higher of the two.
        std::pair<float, float> estimatedPositions() const noexcept
        {
            const float first = voice.position;
            const float last = first + (float) (count - 1) * voice.step;
            return {std::min(first, last), std::max(first, last)};
        }
    };

    // The spawn clock's state while a block's decisions are made.
    struct Clock
    {
        float sinceSpawn, factor, average;
        int count;
        std::int64_t nextEnd;
        bool sounding;
    };

    // The spawn clock (GrainClock.cpp).
    template <int N>
    static void runClocksOf(GrainEngine* const* engines, const GrainBlock* const* blocks,
                            int numSamples) noexcept;
    Clock startClock(int numSamples) noexcept;
    void tick(int sample, int numSamples, const GrainBlock& block, Clock& clock) noexcept;
    void endGrains(int sample, Clock& clock) noexcept;
    void stopClock(int numSamples, const Clock& clock) noexcept;
    void spawn(int slot, int sample, int numSamples, const GrainBlock& block, int writePositionNow) noexcept;
    std::int64_t samplesUntilWindowEnds(float phaseIncrement) noexcept;
    float draw() noexcept;

    // Recording and rendering (GrainRender.cpp).
    // Records the stretch into the ring; keepOverwritten saves what it overwrites, for grains
    // that read ahead of the write head.
    void record(const float* input, int numSamples, bool keepOverwritten) noexcept;
    static bool mayReadAhead(float lowest, float highest, int start, int numSamples, int writeStart) noexcept;
    bool anyGrainMayReadAhead(int numSamples) const noexcept;
    // checkReadAhead: the stretch was recorded keeping what it overwrote, some grain possibly
    // reading it (anyGrainMayReadAhead).
    void render(const GrainBlock& block, int numSamples, int writeStart, bool checkReadAhead) noexcept;
    // Asks for the lines of the ring's storage from firstIndex to lastIndex, and those a grain's
    // taps will read (see prefetchStretch).
    void prefetchRing(std::ptrdiff_t firstIndex, std::ptrdiff_t lastIndex) const noexcept;
    void prefetchGrain(const Life& life) const noexcept;

    RingStorage ringStorage; // the ring with its ends mirrored: [last, ring..., first three]
    std::int32_t writePosition = 0;
    float samplesSinceSpawn = 0.0f;
    float intervalFactor = 1.0f;
    double sampleRate = 44100.0;
    float sampleRateFloat = 44100.0f;

    std::array<Voice, kMaxGrains> voices{};
    std::uint32_t activeMask = 0; // bit per slot
    int activeCount = 0;

    float activeGrainAverage = 0.0f;
    float averageCoeff = 0.0f;
    float wetEnvelope = 0.0f;
    float attackCoeff = 0.01f;
    float releaseCoeff = 0.001f;
    std::mt19937 rng;

    const EngineKernels* kernels;
    std::vector<GrainClockTick>* clockLog = nullptr;
    std::int64_t samplesProcessed = 0;
    std::int64_t grainsStarted = 0;
    int clockWriteStart = 0;     // the write position before the stretch whose clock has run
    bool clockRecording = false; // and whether that stretch is recorded
    float cachedIncrement = -1.0f;
    std::int64_t cachedWindowSamples = 0;

    // The working memory of the stretch, lent or the engine's own (allocated with the engine).
    struct OwnWork;
    std::unique_ptr<OwnWork> own;
    Work* work = nullptr;
    ValueRun* phaseRuns = nullptr;
    ValueRun* positionRuns = nullptr;
    int lifeCount = 0;

public:
    struct Work
    {
        // The clock ticks at most every 8 samples.
        static constexpr int kMaxLives = kEngineChunk / 8 + 1 + kMaxGrains;
        std::array<Life, kMaxLives> lives{};
        std::array<std::int64_t, kMaxGrains> endSample{}; // within the stretch, of each sounding slot
        alignas(32) std::array<float, kEngineChunk> sum{};
        alignas(32) std::array<float, kEngineChunk> overwritten{};
        alignas(32) std::array<float, kEngineChunk> envelopeAt{}; // the wet envelope after each sample
    };

private:
    struct OwnWork
    {
        Work work;
        RenderRuns runs;
    };
};
} // namespace mw
