#pragma once

// The grain clock kernels: the spawn clock's controls per sample, and the search for its next
// tick. A template on a vector set V, instantiated by VectorKernels.h; see there for the rules
// every kernel keeps.
#include "engine/EngineKernels.h"
#include "engine/kernels/VectorMath.h"

#include <cstdint>

namespace mw
{
template <typename V>
struct GrainClockKernels
{
    using M = simd::VectorMath<V>;
    using VF = typename V::F;

    // std::max(a, b) is V::max(b, a) (docs/engine.md, "Operand order").
    static void grainClockControls(const float* sizeMs, const float* density, int count, float sampleRate,
                                   float* length, float* floor, float* spacing) noexcept
    {
        const VF fs = V::set(sampleRate);
        M::forEachVectorInlined(
            count, [&](int i, int used) __attribute__((always_inline)) {
                // Unused lanes compute with harmless values.
                const VF grain = V::max(M::loadPart(sizeMs + i, used, 80.0f) / 1000.0f * fs, V::set(16.0f));
                M::storePart(length + i, grain, used);
                M::storePart(floor + i, V::max(grain * 0.0625f, V::set(8.0f)), used);
                M::storePart(spacing + i, fs / V::max(V::set(0.1f), M::loadPart(density + i, used, 12.5f)),
                             used);
            });
    }

    static int nextTick(const float* floor, const float* spacing, float factor, float since, int from,
                        int count) noexcept
    {
        const VF scale = V::set(factor);
        const VF lanes = V::toFloat(V::iadd(V::ilanes(), V::iset(1)));
        // The lanes of the vector from sample j that reach the interval.
        const auto reachedAt = [&](int j, int used) __attribute__((always_inline))
        {
            // Whole numbers below 2^24: the sums are exact.
            const VF counts = (since + (float) (j - from)) + lanes;
            const VF interval = V::max(M::loadPart(spacing + j, used) * scale, M::loadPart(floor + j, used));
            return V::signMask(V::greaterEqual(counts, interval));
        };
        int j = from;
        for (; j + V::width <= count; j += V::width)
            if (const std::uint32_t reached = reachedAt(j, V::width); reached != 0)
                return j + __builtin_ctz(reached);
        if (j < count)
            if (const std::uint32_t reached = reachedAt(j, count - j) & ((1u << (count - j)) - 1u);
                reached != 0)
                return j + __builtin_ctz(reached);
        return count;
    }
};
} // namespace mw
