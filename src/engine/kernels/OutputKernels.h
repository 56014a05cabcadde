#pragma once

// The kernels of a band's output stages: the stutter gate and the soft limiter, in place. A
// template on a vector set V, instantiated by VectorKernels.h; see there for the rules every
// kernel keeps.
#include "engine/EngineKernels.h"
#include "engine/kernels/SimdTwice.h"
#include "engine/kernels/VectorMath.h"

namespace mw
{
template <typename V>
struct OutputKernels
{
    // Two vectors at a time: the tanh and the gate's divisions are long chains.
    using G = simd::Twice<V>;
    using GM = simd::VectorMath<G>;
    using GF = typename G::F;

    static void softLimitBlock(float* samples, int count) noexcept
    {
        const GF knee = G::set(0.7f);
        GM::forEachVector(count, [&](int offset, int used) {
            const GF y = GM::loadPart(samples + offset, used);
            const GF a = GM::absolute(y);
            const auto over = G::less(knee, a);
            if (G::signMask(over) == 0)
                return;
            const GF limited = knee + 0.3f * GM::hyperbolicTangent((a - knee) / 0.3f);
            const GF signedLimited = G::bitOr(limited, G::bitAnd(G::set(-0.0f), y));
            GM::storePart(samples + offset, GM::select(over, signedLimited, y), used);
        });
    }

    static void stutterGate(float* samples, const float* phase, const float* offset, int count, float depth,
                            float attack, float release) noexcept
    {
        using F = GF;
        const F one = G::set(1.0f), half = G::set(0.5f), zero = G::zero();
        const F a = G::set(attack), r = G::set(release), d = G::set(depth);
        GM::forEachVector(count, [&](int i, int used) {
            F p = GM::loadPart(offset + i, used) + GM::loadPart(phase + i, used);
            p = p - G::maskAnd(G::greaterEqual(p, one), one);
            // Rises over the attack, open until half the cycle, falls over the release, then closed
            // (an attack or release of 0 jumps).
            const F up = attack > 0.0f ? p / a : one;
            const F down = release > 0.0f ? one - (p - half) / r : zero;
            F e = GM::select(G::less(p, half + r), down, zero);
            e = GM::select(G::less(p, half), one, e);
            e = GM::select(G::less(p, a), up, e);
            const F x = GM::loadPart(samples + i, used);
            GM::storePart(samples + i, x * (one - d * (one - e)), used);
        });
    }
};
} // namespace mw
