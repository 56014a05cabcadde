#include "engine/GrainEngine.h"

#include "engine/EngineMath.h"
#include "engine/OutputStage.h"
#include "engine/RandomSeeds.h"
#include "engine/SimdSse2.h"
#include "engine/StepRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
} // namespace

// ---------------------------------------------------------------------------------------------
// Derived controls

void GrainBlock::derive(const GrainControls& c, int count, float fs, const EngineKernels& kernels) noexcept
{
    pitch = c.pitch;
    scatter = c.scatter;
    reverseProbability = c.reverseProbability;
    spread = c.spread;
    freeze = c.freeze;

    // Four samples at a time where the controls move: std::max(a, b) is max_ps(b, a), NaN
    // included, so the values are the scalar ones.
    const int varying = c.steady ? 1 : count;
    int i = 0;
    using V = simd::Sse2;
    for (; i + V::width <= varying; i += V::width)
    {
        const auto length =
            V::max(V::mul(V::div(V::load(c.sizeMs + i), V::set(1000.0f)), V::set(fs)), V::set(16.0f));
        V::store(grainLength.data() + i, length);
        V::store(minimumInterval.data() + i, V::max(V::mul(length, V::set(0.0625f)), V::set(8.0f)));
        V::store(spacing.data() + i, V::div(V::set(fs), V::max(V::set(0.1f), V::load(c.density + i))));
    }
    for (; i < varying; ++i)
    {
        const float length = std::max(16.0f, c.sizeMs[i] / 1000.0f * fs);
        grainLength[(size_t) i] = length;
        minimumInterval[(size_t) i] = std::max(8.0f, length * 0.0625f);
        spacing[(size_t) i] = fs / std::max(c.density[i], 0.1f);
    }
    // Controls that hold still are read at their first sample only.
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
    // floor and the spacing times the factor (std::max(a, b) is max_ps(b, a), NaN included).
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
    using V = simd::Sse2;
    const auto lanes = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);
    const auto scale = V::set(factor);
    int j = from;
    for (; j + V::width <= numSamples; j += V::width)
    {
        // Whole numbers below 2^24: the sums are exact.
        const auto counts = V::add(V::set(since + (float) (j - from)), lanes);
        const auto interval = V::max(V::mul(V::load(spacings + j), scale), V::load(floors + j));
        if (const auto reached = V::signMask(V::greaterEqual(counts, interval)); reached != 0)
            return j + __builtin_ctz(reached);
    }
    for (; j < numSamples; ++j)
        if (since + (float) (j - from + 1) >= std::max(floors[j], spacings[j] * factor))
            return j;
    return numSamples;
}

// ---------------------------------------------------------------------------------------------
// Engine

GrainEngine::RingStorage::RingStorage(RingStorage&& other) noexcept
    : memory(std::move(other.memory)),
      values(std::exchange(other.values, nullptr)),
      count(std::exchange(other.count, 0))
{
}

GrainEngine::RingStorage& GrainEngine::RingStorage::operator=(RingStorage&& other) noexcept
{
    memory = std::move(other.memory);
    values = std::exchange(other.values, nullptr);
    count = std::exchange(other.count, 0);
    return *this;
}

void GrainEngine::RingStorage::assign(std::size_t newCount)
{
    if (newCount != count)
    {
        // Whole 2 MB pages, aligned to them; where the system has no such pages (or declines),
        // the memory is the usual kind, nothing else changes.
        constexpr std::size_t kPage = std::size_t(2) << 20;
        const std::size_t bytes = (newCount * sizeof(float) + kPage - 1) / kPage * kPage;
        memory.reset();
        values = nullptr;
        count = 0;
        auto* allocated = static_cast<char*>(std::aligned_alloc(kPage, bytes));
        if (allocated == nullptr)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(allocated, bytes, MADV_HUGEPAGE);
#endif
        memory.reset(allocated);
        values = reinterpret_cast<float*>(allocated);
        count = newCount;
    }
    std::fill_n(values, count, 0.0f);
}

void GrainEngine::RingStorage::Free::operator()(char* p) const noexcept
{
    std::free(p);
}

GrainEngine::GrainEngine() : GrainEngine(osRandomSeed()) {}

GrainEngine::GrainEngine(std::uint32_t seed)
    : rng(seed),
      kernels(&engineKernels()),
      own(std::make_unique<OwnWork>())
{
    useWorkingMemory(nullptr, nullptr);
}

void GrainEngine::useWorkingMemory(Work* lentWork, RenderRuns* lentRuns) noexcept
{
    work = lentWork != nullptr ? lentWork : &own->work;
    RenderRuns& runs = lentRuns != nullptr ? *lentRuns : own->runs;
    phaseRuns = runs.phase.data();
    positionRuns = runs.position.data();
}

void GrainEngine::setSeed(std::uint32_t seed)
{
    rng.seed(seed);
}

void GrainEngine::prepare(double newSampleRate, float newAttackCoeff, float newReleaseCoeff)
{
    sampleRate = newSampleRate;
    sampleRateFloat = (float) sampleRate;
    attackCoeff = newAttackCoeff;
    releaseCoeff = newReleaseCoeff;
    averageCoeff = 1.0f - std::exp(-1.0f / (sampleRateFloat * 0.075f));
    ringStorage.assign((size_t) kCaptureLength + 4);
    writePosition = 0;
    samplesSinceSpawn = 0.0f;
    intervalFactor = 1.0f;
    activeGrainAverage = 0.0f;
    wetEnvelope = 0.0f;
    activeMask = 0;
    activeCount = 0;
    samplesProcessed = 0;
}

void GrainEngine::clearState() noexcept
{
    std::fill(ringStorage.begin(), ringStorage.end(), 0.0f);
    activeGrainAverage = 0.0f;
    wetEnvelope = 0.0f;
    activeMask = 0;
    activeCount = 0;
}

GrainEngine::RingView GrainEngine::getCaptureBuffer() const noexcept
{
    if (ringStorage.empty())
        return {nullptr, 0};
    return {ringStorage.data() + 1, (size_t) kCaptureLength};
}

GrainVoice GrainEngine::getVoice(int index) const noexcept
{
    const auto& v = voices[(size_t) index];
    GrainVoice g;
    g.position = v.position;
    g.rate = std::abs(v.step);
    g.phase = v.phase;
    g.phaseIncrement = v.phaseIncrement;
    g.length = v.length;
    g.amplitude = v.amplitude;
    g.active = (activeMask >> index & 1u) != 0;
    g.reversed = v.step < 0.0f;
    return g;
}

float GrainEngine::draw() noexcept
{
    // 24 random bits scaled into [0, 1).
    return (float) (rng() >> 8) * (1.0f / 16777216.0f);
}

float GrainEngine::processSample(float input, const GrainSettings& s) noexcept
{
    const GrainControls controls{
        &s.sizeMs, &s.scatter, &s.pitch, &s.drive, &s.mix, &s.density, &s.reverseProbability,
        s.spread,  s.freeze};
    float output = 0.0f;
    process(&input, &output, 1, controls);
    return output;
}

void GrainEngine::process(const float* input, float* output, int numSamples,
                          const GrainControls& controls) noexcept
{
    GrainBlock block;
    for (int done = 0; done < numSamples; done += kEngineChunk)
    {
        const int count = std::min(kEngineChunk, numSamples - done);
        GrainControls part = controls;
        if (!controls.steady)
            for (const float** p : {&part.sizeMs, &part.scatter, &part.pitch, &part.drive, &part.mix,
                                    &part.density, &part.reverseProbability})
                *p += done;
        block.derive(part, count, sampleRateFloat, *kernels);
        process(input + done, output + done, count, block);
    }
}

void GrainEngine::process(const float* input, float* output, int numSamples, const GrainBlock& block) noexcept
{
    GrainEngine* const engines[1] = {this};
    const GrainBlock* const blocks[1] = {&block};
    runClocks(engines, blocks, 1, numSamples);
    play(input, output, numSamples, block);
}

void GrainEngine::play(const float* input, float* output, int numSamples, const GrainBlock& block) noexcept
{
    GrainEngine* const engines[1] = {this};
    listen(input, numSamples, block);
    followEnvelopes(engines, 1, numSamples);
    blend(input, output, numSamples, block);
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

void GrainEngine::listen(const float* input, int numSamples, const GrainBlock& block) noexcept
{
    if (numSamples <= 0)
        return;
    if (clockRecording)
        record(input, numSamples, anyGrainMayReadAhead(numSamples));
    render(block, numSamples, clockWriteStart, clockRecording);
}

void GrainEngine::followEnvelopes(GrainEngine* const* engines, int numEngines, int numSamples) noexcept
{
    switch (numEngines)
    {
        case 1: followEnvelopesOf<1>(engines, numSamples); break;
        case 2: followEnvelopesOf<2>(engines, numSamples); break;
        case 3: followEnvelopesOf<3>(engines, numSamples); break;
        case 4: followEnvelopesOf<4>(engines, numSamples); break;
        case 5: followEnvelopesOf<5>(engines, numSamples); break;
        case 6: followEnvelopesOf<6>(engines, numSamples); break;
        case 7: followEnvelopesOf<7>(engines, numSamples); break;
        case 8: followEnvelopesOf<8>(engines, numSamples); break;
        default:
            for (int e = 0; e < numEngines; e += 8)
                followEnvelopes(engines + e, std::min(8, numEngines - e), numSamples);
            break;
    }
}

template <int N>
void GrainEngine::followEnvelopesOf(GrainEngine* const* engines, int numSamples) noexcept
{
    // The wet envelope is a chain of dependent arithmetic sample by sample: it runs alone, the
    // engines' chains side by side, and keeps its value at every sample for the blend.
    float envelopes[N], attack[N], release[N];
    const float* sums[N];
    float* followed[N];
    for (int e = 0; e < N; ++e)
    {
        envelopes[e] = engines[e]->wetEnvelope;
        attack[e] = engines[e]->attackCoeff;
        release[e] = engines[e]->releaseCoeff;
        sums[e] = engines[e]->work->sum.data();
        followed[e] = engines[e]->work->envelopeAt.data();
    }
    // In the lanes of vectors even for one engine: the compiler makes the scalar choice of
    // coefficient a branch, which the signal decides.
    const int i =
        followEnvelopesInLanes<(N + 3) / 4>(N, envelopes, attack, release, sums, followed, numSamples);
    for (int k = i; k < numSamples; ++k)
    {
        forEachOf<N>([&](int e) {
            envelopes[e] = followEnvelope(envelopes[e], std::abs(sums[e][k]), attack[e], release[e]);
            followed[e][k] = envelopes[e];
        });
    }
    for (int e = 0; e < N; ++e)
        engines[e]->wetEnvelope = envelopes[e];
}

template <int G>
int GrainEngine::followEnvelopesInLanes(int numEngines, float* envelopes, const float* attack,
                                        const float* release, const float* const* sums,
                                        float* const* followed, int numSamples) noexcept
{
    // Four engines to a vector, one lane each: four samples of each are loaded and transposed,
    // stepped through in the lanes, transposed back. Lanes without an engine follow silence.
    using V = simd::Sse2;
    alignas(16) static const float silence[kEngineChunk] = {};
    alignas(16) float spare[kEngineChunk];
    alignas(16) float lanes[G * 4];
    const float* in[G * 4];
    float* out[G * 4];
    V::F envelope[G], up[G], down[G];
    for (int g = 0; g < G; ++g)
    {
        for (int k = 0; k < 4; ++k)
        {
            const int e = 4 * g + k;
            in[e] = e < numEngines ? sums[e] : silence;
            out[e] = e < numEngines ? followed[e] : spare;
        }
        const auto lanesOf = [&](const float* values) {
            for (int k = 0; k < 4; ++k)
                lanes[4 * g + k] = 4 * g + k < numEngines ? values[4 * g + k] : 0.0f;
            return V::load(lanes + 4 * g);
        };
        envelope[g] = lanesOf(envelopes);
        up[g] = lanesOf(attack);
        down[g] = lanesOf(release);
    }
    const auto sign = V::set(-0.0f);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        for (int g = 0; g < G; ++g)
        {
            auto a = V::load(in[4 * g] + i), b = V::load(in[4 * g + 1] + i);
            auto c = V::load(in[4 * g + 2] + i), d = V::load(in[4 * g + 3] + i);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            V::F steps[4] = {a, b, c, d};
            for (auto& x : steps)
            {
                // followEnvelope, lane by lane: level > envelope picks the attack.
                const auto level = V::bitAndNot(sign, x);
                const auto coeff = V::select(V::less(envelope[g], level), up[g], down[g]);
                envelope[g] = V::add(envelope[g], V::mul(V::sub(level, envelope[g]), coeff));
                x = envelope[g];
            }
            _MM_TRANSPOSE4_PS(steps[0], steps[1], steps[2], steps[3]);
            for (int k = 0; k < 4; ++k)
                V::store(out[4 * g + k] + i, steps[k]);
        }
    }
    for (int g = 0; g < G; ++g)
        V::store(lanes + 4 * g, envelope[g]);
    for (int e = 0; e < numEngines; ++e)
        envelopes[e] = lanes[e];
    return i;
}

void GrainEngine::blend(const float* input, float* output, int numSamples, const GrainBlock& block) noexcept
{
    if (numSamples <= 0)
        return;
    samplesProcessed += numSamples;
    // At a mix of 0 the blend is 1 x (1 x input) + 0 x sum: the input, while the sum is finite.
    if (block.dryOnly && allFinite(work->sum.data(), numSamples))
    {
        if (output != input)
            std::copy_n(input, numSamples, output);
        return;
    }
    // The formula of duckedGainForDepth four samples at a time (min_ps is its comparison, NaN
    // included, so the values are the scalar ones): it needs nothing of the sample before. A mix
    // that holds still gives its gains once.
    using V = simd::Sse2;
    const float* wetSum = work->sum.data();
    const float* envelope = work->envelopeAt.data();
    const int step = block.mixHolds ? 0 : 1;
    const float* dryGain = block.mixHolds ? &block.steadyMix.dry : block.mixDry.data();
    const float* wetGain = block.mixHolds ? &block.steadyMix.wet : block.mixWet.data();
    const float* depth = block.mixHolds ? &block.steadyMix.duckDepth : block.duckDepth.data();
    const auto gainsAt = [step](const float* gains, int i) {
        return step == 0 ? V::set(gains[0]) : V::load(gains + i);
    };
    const auto one = V::set(1.0f), oneAndAHalf = V::set(1.5f);
    int i = 0;
    for (; i + V::width <= numSamples; i += V::width)
    {
        const auto duck = V::min(V::mul(V::load(envelope + i), oneAndAHalf), one);
        const auto gain = V::sub(one, V::mul(gainsAt(depth, i), duck));
        const auto dry = V::mul(gainsAt(dryGain, i), V::load(input + i));
        const auto wet = V::mul(gainsAt(wetGain, i), V::load(wetSum + i));
        V::store(output + i, V::add(V::mul(gain, dry), wet));
    }
    for (; i < numSamples; ++i)
        output[i] = duckedGainForDepth(depth[step * i], envelope[i]) * (dryGain[step * i] * input[i]) +
                    wetGain[step * i] * wetSum[i];
}

bool GrainEngine::mayReadAhead(float lowest, float highest, int start, int numSamples,
                               int writeStart) noexcept
{
    // Could a tap, anywhere in [lowest, highest] give or take the four-tap spread and the rounding
    // of a negative position, read a ring sample that the block writes after sample start?
    const int laterWrites = numSamples - start - 1;
    if (laterWrites <= 0)
        return false;
    if (!(highest - lowest < (float) kCaptureLength))
        return true;
    const long long first = (long long) std::floor(lowest) - 2;
    const long long span = (long long) std::floor(highest) + 3 - first + 1;
    const long long firstLater = (long long) writeStart + start + 1;
    const long long offset = ((first - firstLater) % kCaptureLength + kCaptureLength) % kCaptureLength;
    return span >= kCaptureLength || offset < laterWrites || offset + span - 1 >= kCaptureLength;
}

bool GrainEngine::anyGrainMayReadAhead(int numSamples) const noexcept
{
    // Before the exact read positions are known: each grain's range estimated from its first
    // position and step, widened by what the rounding of count additions can add up to.
    for (int l = 0; l < lifeCount; ++l)
    {
        const auto& life = work->lives[(size_t) l];
        const auto [lowest, highest] = life.estimatedPositions();
        const float magnitude = std::max(std::abs(lowest), std::abs(highest));
        const float margin = (float) life.count * magnitude * 1.2e-7f + 4.0f;
        if (mayReadAhead(lowest - margin, highest + margin, life.start, numSamples, clockWriteStart))
            return true;
    }
    return false;
}

void GrainEngine::record(const float* input, int numSamples, bool keepOverwritten) noexcept
{
    float* ring = ringStorage.data() + 1;
    const int first = std::min(numSamples, kCaptureLength - writePosition);
    if (keepOverwritten)
    {
        std::copy_n(ring + writePosition, first, work->overwritten.begin());
        std::copy_n(ring, numSamples - first, work->overwritten.begin() + first);
    }
    std::copy_n(input, first, ring + writePosition);
    std::copy_n(input + first, numSamples - first, ring);
    // The mirrored ends, so the four taps around any index never need wrapping; only a stretch
    // that wrote the ring's first three or last sample changes them (reading them otherwise
    // would fetch two lines from far away for nothing).
    if (writePosition < 3 || writePosition + numSamples >= kCaptureLength)
    {
        ring[-1] = ring[kCaptureLength - 1];
        for (int k = 0; k < 3; ++k)
            ring[kCaptureLength + k] = ring[k];
    }
    writePosition = (writePosition + numSamples) % kCaptureLength;
}

void GrainEngine::prefetchLines(std::ptrdiff_t firstIndex, std::ptrdiff_t lastIndex) const noexcept
{
    const char* storage = reinterpret_cast<const char*>(ringStorage.data());
    const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(firstIndex, 0) * (std::ptrdiff_t) sizeof(float);
    const std::ptrdiff_t hi =
        std::min<std::ptrdiff_t>(lastIndex, kCaptureLength + 3) * (std::ptrdiff_t) sizeof(float);
    for (std::ptrdiff_t at = lo & ~std::ptrdiff_t(63); at <= hi; at += 64)
    {
        // The compiler drops a loop of __builtin_prefetch as one without effects; the
        // instruction itself stays.
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(storage[at]));
#else
        __builtin_prefetch(storage + at);
#endif
    }
}

void GrainEngine::prefetchGrain(const Life& life) const noexcept
{
    // The taps' range estimated from the first position and the step. A grain that wraps around
    // the ring or spans much of it is left to the kernel.
    const auto [lowest, highest] = life.estimatedPositions();
    if (!(lowest >= 0.0f && highest < (float) kCaptureLength && highest - lowest < 16384.0f))
        return;
    // Storage index = ring index + 1; the taps reach one before and two after.
    prefetchLines((std::ptrdiff_t) lowest - 1, (std::ptrdiff_t) highest + 4);
}

void GrainEngine::prefetchStretch(int numSamples) const noexcept
{
    // A session of many instances keeps little of its rings in the caches from one block to the
    // next: the lines the stretch will write and those its grains will read are asked for ahead
    // of the work, to arrive while the band filters run.
    if (ringStorage.empty() || numSamples <= 0)
        return;
    if (clockRecording)
    {
        const std::ptrdiff_t start = clockWriteStart + 1;
        const std::ptrdiff_t end = std::min<std::ptrdiff_t>(start + numSamples, kCaptureLength + 1);
        prefetchLines(start, end - 1);
        if (start + numSamples > end)
            prefetchLines(1, start + numSamples - end);
    }
    for (int l = 0; l < lifeCount; ++l)
        prefetchGrain(work->lives[(size_t) l]);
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

    const int slot = __builtin_ctz(~activeMask);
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

void GrainEngine::render(const GrainBlock& block, int numSamples, int writeStart, bool recording) noexcept
{
    auto& sum = work->sum;
    std::fill_n(sum.begin(), numSamples, 0.0f);
    if (ringStorage.empty())
        return;

    // Grains are added in slot order, as the sample-by-sample engine sums them; a slot's grains
    // follow one another in time. The lives come mostly in slot order already (the grains that
    // were sounding first), so a stable insertion sort has little to do. (A counting sort spent
    // more on its table in memory than on the sorting.)
    const auto& lives = work->lives;
    std::array<int, Work::kMaxLives> order;
    for (int l = 0; l < lifeCount; ++l)
    {
        const int slot = lives[(size_t) l].slot;
        int k = l;
        for (; k > 0 && lives[(size_t) order[(size_t) k - 1]].slot > slot; --k)
            order[(size_t) k] = order[(size_t) k - 1];
        order[(size_t) k] = l;
    }

    const float* ring = ringStorage.data() + 1;
    for (int o = 0; o < lifeCount; ++o)
    {
        const auto& life = lives[(size_t) order[(size_t) o]];
        const int count = life.count;
        const Voice& v = life.voice;
        int phaseRunCount = 0, positionRunCount = 0;
        const float nextPhase = describeSteps(v.phase, v.phaseIncrement, count, phaseRuns, phaseRunCount);
        const float nextPosition = describeSteps(v.position, v.step, count, positionRuns, positionRunCount);

        // The first and last positions, as the kernel makes them.
        const ValueRun& lastRun = positionRuns[positionRunCount - 1];
        const float lastPosition = lastRun.start + (float) (count - 1 - lastRun.begin) * lastRun.step;
        const float lowest = std::min(v.position, lastPosition);
        const float highest = std::max(v.position, lastPosition);
        const bool readsAhead =
            recording && mayReadAhead(lowest, highest, life.start, numSamples, writeStart);

        GrainRenderJob job{};
        job.phaseRuns = phaseRuns;
        job.positionRuns = positionRuns;
        job.count = count;
        job.insideRing = lowest >= 0.0f && highest < (float) kCaptureLength;
        job.amplitude = v.amplitude;
        job.ring = ring;
        job.ringLength = kCaptureLength;
        job.driveGain = block.driveGain.data() + life.start;
        job.foldDepth = block.foldDepth.data() + life.start;
        job.driven = block.driven;
        job.folded = block.folded;
        job.sum = sum.data() + life.start;
        job.overwritten = readsAhead ? work->overwritten.data() : nullptr;
        job.writeStart = writeStart;
        job.blockLength = numSamples;
        job.firstSample = life.start;
        kernels->renderGrain(job);

        // The grain that holds its slot past this block carries on from here.
        const bool last = o + 1 == lifeCount || lives[(size_t) order[(size_t) o + 1]].slot != life.slot;
        if (last && (activeMask >> life.slot & 1u) != 0)
        {
            voices[(size_t) life.slot].phase = nextPhase;
            voices[(size_t) life.slot].position = nextPosition;
        }
    }
}
} // namespace mw
