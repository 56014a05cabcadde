// The grain engine's spawn clock: the controls it reads per sample, the ticks, the random draws,
// the voice slots, the grains' starts and the sample at which each ends, all decided exactly as
// the reference decides them sample by sample (see docs/engine.md, "What is exact").
#include "engine/GrainEngine.h"

#include "engine/OutputStage.h"
#include "engine/StepRuns.h"

#include <algorithm>
#include <cmath>

namespace mw
{
namespace
{
// A grain whose window never completes, and the end of a grain that never ends.
constexpr std::int64_t kNever = std::int64_t(1) << 60;

inline int wrapIndex(int index) noexcept
{
    index %= kCaptureLength;
    return index < 0 ? index + kCaptureLength : index;
}

template <typename T>
bool allEqual(const T* values, int count) noexcept
{
    for (int i = 1; i < count; ++i)
        if (values[i] != values[0])
            return false;
    return true;
}

// Calls body(0) ... body(N - 1), written out, so that arrays indexed by it stay in registers.
template <int N, typename Body>
inline void forEachOf(Body&& body) noexcept
{
    if constexpr (N > 0)
    {
        forEachOf<N - 1>(body);
        body(N - 1);
    }
}

// The spawn clock counts the samples since its last tick by adding 1 each sample: whole numbers,
// exact up to 2^24, where the count stands still (2^24 + 1 rounds back to 2^24).
constexpr double kCountLimit = 16777216.0;

bool countsExactly(float since, int advances) noexcept
{
    return since >= 0.0f && since == std::floor(since) && (double) since + advances <= kCountLimit;
}

// The count after `advances` more samples, as the additions give it.
float countSamples(float since, int advances) noexcept
{
    if (since >= 0.0f && since == std::floor(since) && since <= (float) kCountLimit)
        return (float) std::min((double) since + advances, kCountLimit);
    for (int k = 0; k < advances; ++k)
        since += 1.0f;
    return since;
}

bool anyNonZero(const float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0f)
            return true;
    return false;
}

// The lowest slot whose bit is clear (the mask has one).
int firstFreeSlot(std::uint32_t activeMask) noexcept
{
    int slot = 0;
    while ((activeMask >> slot & 1u) != 0)
        ++slot;
    return slot;
}
} // namespace

void GrainBlock::derive(const GrainControls& c, int count, float fs, const EngineKernels& kernels) noexcept
{
    clockKernels = &kernels;
    pitch = c.pitch;
    scatter = c.scatter;
    reverseProbability = c.reverseProbability;
    spread = c.spread;
    freeze = c.freeze;

    // Controls that hold still are read at their first sample only.
    kernels.grainClockControls(c.sizeMs, c.density, c.steady ? 1 : count, fs, grainLength.data(),
                               minimumInterval.data(), spacing.data());
    steadyClock = c.steady;
    stride = c.steady ? 0 : 1;

    // A drive or mix that holds still takes the library's functions, exactly as written; a moving
    // one the vector approximations.
    if (c.steady || allEqual(c.drive, count))
    {
        const float drive = c.drive[0];
        const float gain = drive > 0.01f ? (std::exp(5.0f * drive) - 1.0f) * 8.0f + 1.0f : 0.0f;
        const float fold = drive > 0.5f ? drive - 0.5f : 0.0f;
        driven = gain != 0.0f;
        folded = fold != 0.0f;
        // The grain kernel reads them per sample, and only where the drive is on.
        if (driven)
        {
            std::fill_n(driveGain.begin(), count, gain);
            std::fill_n(foldDepth.begin(), count, fold);
        }
    }
    else
    {
        kernels.driveGains(c.drive, count, driveGain.data(), foldDepth.data());
        driven = anyNonZero(driveGain.data(), count);
        folded = anyNonZero(foldDepth.data(), count);
    }

    if (c.steady || allEqual(c.mix, count))
    {
        // dry + dry and dry * 2 are the same exact doubling.
        const BlendGains gains = blendGainsForMix(c.mix[0]);
        steadyMix = {gains.dry, gains.wet, duckDepthForBlend(gains.p)};
        mixHolds = true;
        dryOnly = steadyMix.dry == 1.0f && steadyMix.wet == 0.0f && steadyMix.duckDepth == 0.0f;
    }
    else
    {
        kernels.mixGains(c.mix, count, mixDry.data(), mixWet.data(), duckDepth.data());
        mixHolds = false;
        dryOnly = false;
    }
}

int GrainBlock::findTick(float since, int from, int numSamples, float factor) const noexcept
{
    // The clock ticks at the first sample whose count reaches the interval, the larger of the
    // floor and the spacing times the factor.
    const float* floors = minimumInterval.data();
    const float* spacings = spacing.data();
    if (!countsExactly(since, numSamples - from))
    {
        for (int j = from; j < numSamples; ++j)
        {
            since += 1.0f;
            if (since >= std::max(floors[stride * j], spacings[stride * j] * factor))
                return j;
        }
        return numSamples;
    }
    if (steadyClock && from < numSamples)
    {
        // One interval throughout: the count reaches it after ceil(interval - count) samples, at
        // least one.
        const double interval = (double) std::max(floors[0], spacings[0] * factor);
        const double advances = std::max(std::ceil(interval - (double) since), 1.0);
        return advances <= (double) (numSamples - from) ? from + (int) advances - 1 : numSamples;
    }
    return clockKernels->nextTick(floors, spacings, factor, since, from, numSamples);
}

void GrainEngine::runClocks(GrainEngine* const* engines, const GrainBlock* const* blocks, int numEngines,
                            int numSamples) noexcept
{
    switch (numEngines)
    {
        case 1: runClocksOf<1>(engines, blocks, numSamples); break;
        case 2: runClocksOf<2>(engines, blocks, numSamples); break;
        case 3: runClocksOf<3>(engines, blocks, numSamples); break;
        case 4: runClocksOf<4>(engines, blocks, numSamples); break;
        case 5: runClocksOf<5>(engines, blocks, numSamples); break;
        case 6: runClocksOf<6>(engines, blocks, numSamples); break;
        case 7: runClocksOf<7>(engines, blocks, numSamples); break;
        case 8: runClocksOf<8>(engines, blocks, numSamples); break;
        default:
            for (int e = 0; e < numEngines; e += 8)
                runClocks(engines + e, blocks + e, std::min(8, numEngines - e), numSamples);
            break;
    }
}

template <int N>
void GrainEngine::runClocksOf(GrainEngine* const* engines, const GrainBlock* const* blocks,
                              int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    Clock clocks[N];
    for (int e = 0; e < N; ++e)
    {
        GrainEngine& g = *engines[e];
        g.clockWriteStart = g.writePosition;
        g.clockRecording = !blocks[e]->freeze && !g.ringStorage.empty();
        clocks[e] = g.startClock(numSamples);
    }

    // Sample by sample only the smoothed grain count is worked, all engines side by side; ticks
    // and grain ends are rare. Each engine's next tick is found ahead, from its count of samples
    // since the last one, so the samples up to the next event of any engine are nothing but the
    // smoothing. The clocks are brought up to date only around the rare calls.
    float factor[N], average[N], coeff[N], count[N];
    float sinceAt[N];   // the count of samples since the last tick, before sample countedFrom
    int countedFrom[N]; // and that sample
    int nextTick[N];    // numSamples: none in this stretch
    std::int64_t nextEnd[N];
    for (int e = 0; e < N; ++e)
    {
        factor[e] = clocks[e].factor, average[e] = clocks[e].average;
        coeff[e] = engines[e]->averageCoeff, count[e] = (float) clocks[e].count;
        nextEnd[e] = clocks[e].nextEnd;
        sinceAt[e] = clocks[e].sinceSpawn, countedFrom[e] = 0;
        nextTick[e] = blocks[e]->findTick(sinceAt[e], 0, numSamples, factor[e]);
    }
    const auto rare = [&](int e, int i, bool ticks) {
        Clock& c = clocks[e];
        c.factor = factor[e], c.average = average[e];
        if (ticks)
            engines[e]->tick(i, numSamples, *blocks[e], c);
        else
            engines[e]->endGrains(i, c);
        factor[e] = c.factor, count[e] = (float) c.count, nextEnd[e] = c.nextEnd;
    };
    for (int i = 0;;)
    {
        std::int64_t nextEvent = numSamples;
        for (int e = 0; e < N; ++e)
            nextEvent = std::min(nextEvent, std::min((std::int64_t) nextTick[e], nextEnd[e]));
        for (const int quiet = (int) std::max<std::int64_t>(nextEvent, i); i < quiet; ++i)
            for (int e = 0; e < N; ++e)
                average[e] += coeff[e] * (count[e] - average[e]);
        if (i == numSamples)
            break;

        // A sample where some engine ticks or ends a grain: every engine's steps in their order.
        forEachOf<N>([&](int e) {
            if (i == nextTick[e])
            {
                rare(e, i, true);
                sinceAt[e] = 0.0f, countedFrom[e] = i + 1;
                nextTick[e] = blocks[e]->findTick(0.0f, i + 1, numSamples, factor[e]);
            }
            average[e] += coeff[e] * (count[e] - average[e]);
            if (i == nextEnd[e])
                rare(e, i, false);
        });
        ++i;
    }
    for (int e = 0; e < N; ++e)
    {
        clocks[e].sinceSpawn = countSamples(sinceAt[e], numSamples - countedFrom[e]);
        clocks[e].factor = factor[e], clocks[e].average = average[e];
        engines[e]->stopClock(numSamples, clocks[e]);
    }
}

std::int64_t GrainEngine::samplesUntilWindowEnds(float increment) noexcept
{
    if (increment == cachedIncrement)
        return cachedWindowSamples;

    // The window phase runs 0, increment, ... and the grain ends once it reaches 1. A phase that
    // cannot get there (a step too small to move it) sounds for good.
    std::int64_t samples = kNever;
    if (increment > 0.0f)
    {
        float phase = 0.0f;
        long long count = 0;
        while (count < (1LL << 30))
        {
            const StepRun run = stepRun(phase, increment, 1 << 30);
            count += run.count;
            phase = (phase + (float) (run.count - 1) * run.step) + increment;
            if (phase >= 1.0f)
            {
                samples = count;
                break;
            }
        }
    }
    cachedIncrement = increment;
    cachedWindowSamples = samples;
    return samples;
}

GrainEngine::Clock GrainEngine::startClock(int numSamples) noexcept
{
    Clock c;
    c.sinceSpawn = samplesSinceSpawn;
    c.factor = intervalFactor;
    c.average = activeGrainAverage;
    c.count = activeCount;
    c.nextEnd = kNever;
    // A ring that was never prepared sounds nothing, and its voices never advance or end.
    c.sounding = !ringStorage.empty();

    // The grains already sounding.
    lifeCount = 0;
    auto& lives = work->lives;
    auto& endSample = work->endSample;
    for (int slot = 0; slot < kMaxGrains; ++slot)
    {
        if ((activeMask >> slot & 1u) == 0)
            continue;
        const auto& v = voices[(size_t) slot];
        lives[(size_t) lifeCount++] = {slot, 0, (int) std::min<std::int64_t>(v.remaining, numSamples), v};
        endSample[(size_t) slot] = c.sounding ? v.remaining - 1 : kNever;
        c.nextEnd = std::min(c.nextEnd, endSample[(size_t) slot]);
    }
    return c;
}

void GrainEngine::tick(int i, int numSamples, const GrainBlock& block, Clock& c) noexcept
{
    c.sinceSpawn = 0.0f;
    const float r1 = draw();
    const float r2 = draw();
    // The new factor jitters the next interval, not the one that just ended.
    c.factor = ((2.0f * r1 - 1.0f) * 0.1f + 1.0f) *
               std::max((2.0f * r2 - 1.0f) * block.scatter[block.stride * i] * 0.9f + 1.0f, 0.05f);
    if (clockLog != nullptr)
        clockLog->push_back({samplesProcessed + i, c.factor});
    if (c.count == kMaxGrains)
        return;

    const int slot = firstFreeSlot(activeMask);
    activeGrainAverage = c.average;
    spawn(slot, i, numSamples, block,
          clockRecording ? (clockWriteStart + i + 1) % kCaptureLength : clockWriteStart);
    ++c.count;
    auto& endSample = work->endSample;
    endSample[(size_t) slot] = c.sounding ? i + voices[(size_t) slot].remaining - 1 : kNever;
    c.nextEnd = std::min(c.nextEnd, endSample[(size_t) slot]);
}

void GrainEngine::endGrains(int i, Clock& c) noexcept
{
    c.nextEnd = kNever;
    const auto& endSample = work->endSample;
    for (int slot = 0; slot < kMaxGrains; ++slot)
    {
        if ((activeMask >> slot & 1u) == 0)
            continue;
        if (endSample[(size_t) slot] == i)
        {
            activeMask &= ~(1u << slot);
            --c.count;
        }
        else
        {
            c.nextEnd = std::min(c.nextEnd, endSample[(size_t) slot]);
        }
    }
}

void GrainEngine::stopClock(int numSamples, const Clock& c) noexcept
{
    samplesSinceSpawn = c.sinceSpawn;
    intervalFactor = c.factor;
    activeGrainAverage = c.average;
    activeCount = c.count;
    if (c.sounding)
        for (int slot = 0; slot < kMaxGrains; ++slot)
            if ((activeMask >> slot & 1u) != 0)
                voices[(size_t) slot].remaining = work->endSample[(size_t) slot] - numSamples + 1;
}

void GrainEngine::spawn(int slot, int sample, int numSamples, const GrainBlock& block,
                        int writePositionNow) noexcept
{
    const int at = block.stride * sample;
    const float length = block.grainLength[(size_t) at];
    const float scatter = block.scatter[at];

    const float r3 = draw();
    const float rate = std::exp2(((2.0f * r3 - 1.0f) * block.spread + block.pitch[at]) / 12.0f);
    const float increment = 1.0f / length;

    const float r4 = draw();
    const bool reversed = block.reverseProbability[at] * 0.01f > r4;

    const float a = std::max(activeGrainAverage, 0.0f);
    const float level = a >= 1.0f ? 1.633f / std::sqrt(a) : 1.0f + 0.633f * a;

    const float r5 = draw();
    const float amplitude = std::min(3.0f * scatter, 1.0f) * 0.35f > r5 ? -level : level;

    const float r6 = draw();
    const float start = (float) writePositionNow - length - r6 * (length * scatter);
    int startIndex = wrapIndex((int) start);
    if (reversed)
        startIndex = (startIndex + (int) length) % kCaptureLength;

    auto& v = voices[(size_t) slot];
    v.position = (float) startIndex;
    v.phase = 0.0f;
    v.step = reversed ? -rate : rate;
    v.phaseIncrement = increment;
    v.length = length;
    v.amplitude = amplitude;
    v.remaining = samplesUntilWindowEnds(increment);
    activeMask |= 1u << slot;
    ++grainsStarted;

    work->lives[(size_t) lifeCount++] = {slot, sample,
                                         (int) std::min<std::int64_t>(v.remaining, numSamples - sample), v};

    if (clockLog != nullptr)
    {
        auto& tick = clockLog->back();
        tick.slot = slot;
        tick.length = length;
        tick.rate = rate;
        tick.amplitude = amplitude;
        tick.startPosition = v.position;
        tick.reversed = reversed;
    }
}

float GrainEngine::draw() noexcept
{
    // 24 random bits scaled into [0, 1).
    return (float) (rng() >> 8) * (1.0f / 16777216.0f);
}
} // namespace mw
