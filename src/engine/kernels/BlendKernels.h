#pragma once

// The envelope and blend kernels: the crossfade's gains per sample, the grain engines' wet
// envelopes side by side, the master envelope, and the ducked blend of dry and wet. A template
// on a vector set V, instantiated by VectorKernels.h; see there for the rules every kernel keeps.
#include "engine/EngineKernels.h"
#include "engine/kernels/SimdTwice.h"
#include "engine/kernels/VectorMath.h"

#include <cstdint>

namespace mw
{
template <typename V>
struct BlendKernels
{
    // Two vectors at a time where the arithmetic is long (the sines); one where it is short.
    using G = simd::Twice<V>;
    using GM = simd::VectorMath<G>;
    using GF = typename G::F;
    using M = simd::VectorMath<V>;
    using VF = typename V::F;
    // Four lanes for the envelopes, whose lanes are engines: each a chain of dependent arithmetic
    // sample by sample, which no width makes shorter.
    using Q = typename V::Quad;
    using QF = typename Q::F;

    static void mixGains(const float* mix, int count, float* dry, float* wet, float* duckDepth) noexcept
    {
        GM::forEachVector(count, [&](int offset, int used) {
            const GF theta = GM::loadPart(mix + offset, used) * 1.5707964f;
            const GF s = GM::sinQuarter(theta);
            // cos = 1 - 2 sin^2(theta / 2): exactly 1 at a mix of 0.
            const GF h = GM::sinQuarter(theta * 0.5f);
            const GF c = 1.0f - 2.0f * (h * h);
            const GF p = (c + c) * s;
            GM::storePart(dry + offset, c, used);
            GM::storePart(wet + offset, s, used);
            GM::storePart(duckDepth + offset, p * 0.8f * p, used);
        });
    }

    // followEnvelope in every lane: level > envelope picks the attack. In lanes, because a scalar
    // choice of coefficient is compiled to a branch, which the signal decides.
    static QF followLevel(QF envelope, QF level, QF attack, QF release) noexcept
    {
        const QF coeff = Q::select(Q::less(envelope, level), attack, release);
        return envelope + (level - envelope) * coeff;
    }

    static QF magnitude(QF x) noexcept { return Q::bitAndNot(Q::set(-0.0f), x); }

    static void followEnvelopes(EnvelopeJob& job) noexcept
    {
        if (job.numFollowers <= 0)
            return;
        if (job.numFollowers <= 4)
            followInLanes<1>(job);
        else
            followInLanes<2>(job);
    }

    // Four engines to a vector, one lane each: four samples of each are loaded and transposed,
    // stepped through in the lanes and transposed back. Lanes without an engine follow the first
    // engine's sum into a spare array.
    template <int groups>
    static void followInLanes(EnvelopeJob& job) noexcept
    {
        constexpr int lanes = 4 * groups;
        const int n = job.numFollowers;
        alignas(16) float spare[kEngineChunk];
        const float* in[lanes];
        float* out[lanes];
        alignas(16) float values[lanes];
        QF envelope[groups], up[groups], down[groups];
        const auto lanesOf = [&](int g, auto value) {
            for (int k = 0; k < 4; ++k)
                values[4 * g + k] = 4 * g + k < n ? value(job.follower[4 * g + k]) : 0.0f;
            return Q::load(values + 4 * g);
        };
        for (int g = 0; g < groups; ++g)
        {
            for (int k = 0; k < 4; ++k)
            {
                in[4 * g + k] = job.follower[4 * g + k < n ? 4 * g + k : 0].sum;
                out[4 * g + k] = 4 * g + k < n ? job.follower[4 * g + k].followed : spare;
            }
            envelope[g] = lanesOf(g, [](const EnvelopeJob::Follower& f) { return f.envelope; });
            up[g] = lanesOf(g, [](const EnvelopeJob::Follower& f) { return f.attack; });
            down[g] = lanesOf(g, [](const EnvelopeJob::Follower& f) { return f.release; });
        }
        int i = 0;
        for (; i + 4 <= job.count; i += 4)
        {
            for (int g = 0; g < groups; ++g)
            {
                QF steps[4];
                for (int k = 0; k < 4; ++k)
                    steps[k] = Q::load(in[4 * g + k] + i);
                Q::transpose(steps[0], steps[1], steps[2], steps[3]);
                for (auto& x : steps)
                    x = envelope[g] = followLevel(envelope[g], magnitude(x), up[g], down[g]);
                Q::transpose(steps[0], steps[1], steps[2], steps[3]);
                for (int k = 0; k < 4; ++k)
                    Q::store(out[4 * g + k] + i, steps[k]);
            }
        }
        // The last samples one at a time, still in the lanes.
        for (; i < job.count; ++i)
        {
            for (int g = 0; g < groups; ++g)
            {
                for (int k = 0; k < 4; ++k)
                    values[4 * g + k] = in[4 * g + k][i];
                envelope[g] = followLevel(envelope[g], magnitude(Q::load(values + 4 * g)), up[g], down[g]);
                Q::store(values + 4 * g, envelope[g]);
            }
            for (int e = 0; e < n; ++e)
                job.follower[e].followed[i] = values[e];
        }
        for (int g = 0; g < groups; ++g)
            Q::store(values + 4 * g, envelope[g]);
        for (int e = 0; e < n; ++e)
            job.follower[e].envelope = values[e];
    }

    static float masterEnvelope(const float* left, const float* right, int count, float envelope,
                                float attack, float release, float* followed) noexcept
    {
        // One chain, in a vector's first lane (see followLevel). The larger magnitude as std::max
        // takes it.
        const QF up = Q::set(attack), down = Q::set(release);
        QF e = Q::set(envelope);
        for (int i = 0; i < count; ++i)
        {
            const float l = __builtin_fabsf(left[i]), r = __builtin_fabsf(right[i]);
            e = followLevel(e, Q::set(l < r ? r : l), up, down);
            followed[i] = Q::first(e);
        }
        return Q::first(e);
    }

    static void duckedBlend(const DuckedBlendJob& job) noexcept
    {
        if (job.gainsPerSample)
            blendWith<true>(job);
        else
            blendWith<false>(job);
    }

    template <bool perSample>
    static void blendWith(const DuckedBlendJob& job) noexcept
    {
        // The job's pointers as locals: the stores, which may alias anything, would otherwise have
        // them read again for every vector.
        const float *dryIn = job.dry, *wetIn = job.wet, *envelope = job.envelope;
        const float *dryGains = job.dryGain, *wetGains = job.wetGain, *duckDepths = job.duckDepth;
        float* out = job.out;
        // Gains that hold are made vectors once.
        const VF dryGain = V::set(dryGains[0]), wetGain = V::set(wetGains[0]),
                 duckDepth = V::set(duckDepths[0]);
        const auto gainAt = [](const float* gains, VF steady, int i, int used) __attribute__((always_inline))
        {
            if constexpr (perSample)
                return M::loadPart(gains + i, used);
            else
                return steady;
        };
        M::forEachVectorInlined(
            job.count, [&](int i, int used) __attribute__((always_inline)) {
                // duckedGainForDepth: min is its comparison, in its order.
                const VF duck = V::min(M::loadPart(envelope + i, used) * 1.5f, V::set(1.0f));
                const VF gain = 1.0f - gainAt(duckDepths, duckDepth, i, used) * duck;
                const VF dry = gainAt(dryGains, dryGain, i, used) * M::loadPart(dryIn + i, used);
                const VF wet = gainAt(wetGains, wetGain, i, used) * M::loadPart(wetIn + i, used);
                M::storePart(out + i, dry * gain + wet, used);
            });
    }
};
} // namespace mw
