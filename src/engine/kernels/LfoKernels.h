#pragma once

// The LFO and target kernels: the shapes at a run of cycle positions, the targets' sweeps and
// what they apply to the band's values, and the powers of two of the octave sweeps. A template
// on a vector set V, instantiated by VectorKernels.h; see there for the rules every kernel keeps.
#include "engine/EngineKernels.h"
#include "engine/LfoShapes.h"
#include "engine/kernels/SimdTwice.h"
#include "engine/kernels/VectorMath.h"

#include <cstdint>

namespace mw
{
template <typename V>
struct LfoKernels
{
    // Two vectors at a time: the sine and the power of two are long chains.
    using G = simd::Twice<V>;
    using GM = simd::VectorMath<G>;
    using GF = typename G::F;

    // What lfoShapeAt needs of the vectors, the sine counted in turns.
    struct ShapeArithmetic : G, GM
    {
        using Value = GF;
        using G::select;
    };

    static void lfoShape(int shape, const float* phase, float offset, const float* held, float* out,
                         int count) noexcept
    {
        const GF one = G::set(1.0f), two = G::set(2.0f);
        GM::forEachVector(count, [&](int i, int used) {
            // The cycle position: a phase plus an offset lies within [0, 2), where taking off a whole
            // cycle is exact; anything else takes floor, as x - floor(x) does.
            const GF x = GM::loadPart(phase + i, used) + offset;
            GF f = x - G::maskAnd(G::greaterEqual(x, one), one);
            if (G::signMask(G::maskOr(G::less(x, G::zero()), G::greaterEqual(x, two))) != 0)
            {
                alignas(32) float lanes[G::width];
                G::store(lanes, x);
                for (int k = 0; k < G::width; ++k)
                    lanes[k] = lanes[k] - __builtin_floorf(lanes[k]);
                f = G::load(lanes);
            }

            // sin(f x 6.2831855) as sin(2 pi f): the two angles differ by less than 6e-7.
            const GF y = lfoShapeAt<ShapeArithmetic>(shape, f, [&] { return GM::loadPart(held + i, used); });
            GM::storePart(out + i, y, used);
        });
    }

    static void targetSweep(const TargetSweepJob& job) noexcept
    {
        using Apply = TargetSweepJob::Apply;
        switch (job.apply)
        {
            case Apply::offset: sweepAs<Apply::offset>(job); break;
            case Apply::factor: sweepAs<Apply::factor>(job); break;
            case Apply::sweep: sweepAs<Apply::sweep>(job); break;
            case Apply::times: sweepAs<Apply::times>(job); break;
            case Apply::cycle: sweepAs<Apply::cycle>(job); break;
        }
    }

    template <TargetSweepJob::Apply apply>
    static void sweepAs(const TargetSweepJob& job) noexcept
    {
        using Apply = TargetSweepJob::Apply;
        const GF depth = G::set(job.depth), scale = G::set(job.scale), value = G::set(job.value);
        const GF lowest = G::set(job.lowest), highest = G::set(job.highest), one = G::set(1.0f);
        GM::forEachVectorInlined(
            job.count, [&](int offset, int used) __attribute__((always_inline)) {
                const GF x = GM::loadPart(job.from + offset, used);
                GF y;
                if constexpr (apply == Apply::times)
                {
                    y = value * x;
                }
                else
                {
                    const GF fade = GM::loadPart(job.fade + offset, used);
                    const GF moved = x * depth;
                    y = job.fadeBeforeScale ? moved * fade * scale : moved * scale * fade;
                    if constexpr (apply == Apply::offset)
                        y = y + value;
                    else if constexpr (apply == Apply::factor)
                        y = (y + one) * value;
                    else if constexpr (apply == Apply::cycle)
                        y = wrapCycle(y + value + one, used);
                }
                if constexpr (apply != Apply::sweep && apply != Apply::cycle)
                {
                    // limitTo: the lowest below it, else the smaller of the highest and y (the highest
                    // for NaN).
                    y = GM::select(G::less(y, lowest), lowest, GM::select(G::less(y, highest), y, highest));
                }
                GM::storePart(job.out + offset, y, used);
            });
    }

    // wrapUnit: a moved cycle position lies within [0, 3), where whole cycles come off exactly by
    // subtraction; anything else (and NaN) takes fmod.
    static GF wrapCycle(GF y, int used) noexcept
    {
        const GF one = G::set(1.0f);
        const GF once = y - G::maskAnd(G::greaterEqual(y, one), one);
        GF p = once - G::maskAnd(G::greaterEqual(once, one), one);
        const std::uint32_t inside =
            G::signMask(G::greaterEqual(p, G::zero())) & G::signMask(G::less(p, one));
        const std::uint32_t usedLanes = used == G::width ? G::allLanes : (1u << used) - 1u;
        if ((~inside & usedLanes) != 0)
        {
            alignas(64) float moved[G::width], wrapped[G::width];
            G::store(moved, y);
            G::store(wrapped, p);
            for (int k = 0; k < used; ++k)
                if (((inside >> k) & 1u) == 0)
                    wrapped[k] = __builtin_fmodf(moved[k], 1.0f);
            p = G::load(wrapped);
        }
        return p;
    }

    static void exp2Block(const float* x, float* out, int count) noexcept
    {
        GM::forEachVector(count, [&](int offset, int used) {
            GM::storePart(out + offset, GM::exp2(GM::loadPart(x + offset, used)), used);
        });
    }
};
} // namespace mw
