// The grain engine's blend: the wet envelope that ducks the dry signal, followed for several
// engines side by side, and the ducked equal-power blend of the input with the grain sum.
#include "engine/GrainEngine.h"

#include "engine/EngineMath.h"

#include <algorithm>

namespace mw
{
void GrainEngine::followEnvelopes(GrainEngine* const* engines, int numEngines, int numSamples) noexcept
{
    // The wet envelope is a chain of dependent arithmetic sample by sample: the engines' chains run
    // side by side, and each keeps its value at every sample for the blend.
    constexpr int kMaxFollowers = EnvelopeJob::kMaxFollowers;
    for (int first = 0; first < numEngines; first += kMaxFollowers)
    {
        EnvelopeJob job{};
        job.count = numSamples;
        job.numFollowers = std::min(kMaxFollowers, numEngines - first);
        for (int e = 0; e < job.numFollowers; ++e)
        {
            GrainEngine& g = *engines[first + e];
            job.follower[e] = {g.work->sum.data(), g.work->envelopeAt.data(), g.wetEnvelope, g.attackCoeff,
                               g.releaseCoeff};
        }
        engines[first]->kernels->followEnvelopes(job);
        for (int e = 0; e < job.numFollowers; ++e)
            engines[first + e]->wetEnvelope = job.follower[e].envelope;
    }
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
    // A mix that holds still gives its gains once.
    DuckedBlendJob job{};
    job.dry = input;
    job.wet = work->sum.data();
    job.envelope = work->envelopeAt.data();
    job.out = output;
    job.count = numSamples;
    job.dryGain = block.mixHolds ? &block.steadyMix.dry : block.mixDry.data();
    job.wetGain = block.mixHolds ? &block.steadyMix.wet : block.mixWet.data();
    job.duckDepth = block.mixHolds ? &block.steadyMix.duckDepth : block.duckDepth.data();
    job.gainsPerSample = !block.mixHolds;
    kernels->duckedBlend(job);
}
} // namespace mw
