// The grain engine's life (seeding, preparing, clearing) and the order of a stretch's steps:
// clock (GrainClock.cpp), render (GrainRender.cpp), envelope and blend (GrainBlend.cpp).
#include "engine/GrainEngine.h"

#include "engine/RandomSeeds.h"

#include <algorithm>
#include <cmath>

namespace mw
{
// Seeds the generator from the operating system, so two default-built engines spawn different
// grains.
GrainEngine::GrainEngine() : GrainEngine(osRandomSeed()) {}

GrainEngine::GrainEngine(std::uint32_t seed)
    : rng(seed),
      kernels(&engineKernels()),
      own(std::make_unique<OwnWork>())
{
    // Points the work arrays and render runs at the engine's own, allocated just above, so the
    // engine can process before any memory is lent.
    useWorkingMemory(nullptr, nullptr);
}

void GrainEngine::useWorkingMemory(Work* lentWork, RenderRuns* lentRuns) noexcept
{
    // The work arrays and the render runs are chosen independently: a null for either falls back
    // to the engine's own set.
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
    // One-pole coefficient for the smoothed grain count, with a 75 ms time constant: at 48000 Hz,
    // fs × 0.075 = 3600 and the coefficient is 1 − e^(−1/3600), about 0.000278.
    averageCoeff = 1.0f - std::exp(-1.0f / (sampleRateFloat * 0.075f));
    // Four slots beyond the ring hold its mirrored ends, one before and three after, which
    // getCaptureBuffer skips.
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
    // The write position, the spawn count and the interval factor survive; clearing the mask
    // leaves every voice slot inactive.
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
    // Starts one past the storage's first slot, which mirrors the ring's last sample.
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

float GrainEngine::processSample(float input, const GrainSettings& s) noexcept
{
    const GrainControls controls{
        &s.sizeMs, &s.scatter, &s.pitch, &s.drive, &s.mix, &s.density, &s.reverseProbability,
        s.spread,  s.freeze};
    float output = 0.0f;
    // A single sample with steady left false: with a count of 1 only the first value of each
    // control is read anyway.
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
    // The clock must run first: it fills the lives and end samples that play's rendering reads.
    runClocks(engines, blocks, 1, numSamples);
    play(input, output, numSamples, block);
}

void GrainEngine::play(const float* input, float* output, int numSamples, const GrainBlock& block) noexcept
{
    GrainEngine* const engines[1] = {this};
    // The envelope follower reads the grain sum written while listening, and the blend reads the
    // envelope, so this order is required.
    listen(input, numSamples, block);
    followEnvelopes(engines, 1, numSamples);
    blend(input, output, numSamples, block);
}
} // namespace mw
