#pragma once

// The grain kernels: one grain rendered over its run of samples (window, four taps from the
// capture ring, interpolation, drive, amplitude, into the grain sum), and the drive's gains per
// sample. A template on a vector set V, instantiated by VectorKernels.h; see there for the rules
// every kernel keeps.
#include "engine/EngineKernels.h"
#include "engine/kernels/SimdTwice.h"
#include "engine/kernels/VectorMath.h"

#include <cstdint>

namespace mw
{
template <typename V>
struct GrainKernels
{
    // Two vectors at a time: the chain from the taps to the sum is long, and pairs of it overlap.
    using G = simd::Twice<V>;
    using GM = simd::VectorMath<G>;
    using GF = typename G::F;
    using GI = typename G::I;

    // Wraps read positions into the ring as the reference does: fmod, then + length when
    // negative. Within one ring length either side that is a subtraction or an addition (as exact
    // as fmod); the rare others take fmod itself.
    static GF wrapPositions(GF pos, int used, float ringLength) noexcept
    {
        const GF size = G::set(ringLength);
        GF p = GM::select(G::greaterEqual(pos, size), pos - size, pos);
        p = GM::select(G::less(p, G::zero()), p + size, p);
        const std::uint32_t outside = G::signMask(G::maskOr(G::greaterEqual(p, size), G::less(p, G::zero())));
        if (outside == 0)
            return p;
        alignas(64) float unwrapped[G::width];
        G::store(unwrapped, pos);
        alignas(64) float lanes[G::width];
        G::store(lanes, p);
        for (int lane = 0; lane < used; ++lane)
        {
            if (((outside >> lane) & 1u) != 0)
            {
                const float q = __builtin_fmodf(unwrapped[lane], ringLength);
                lanes[lane] = q < 0.0f ? q + ringLength : q;
            }
        }
        return G::load(lanes);
    }

    // Whether any of the four taps of the used lanes may read a ring sample that this block writes
    // after the sample being rendered: tapsBeforeWrite's test for all taps at once, erring towards
    // yes. Most vectors of a grain that may read ahead at all do not, and the test lane by lane
    // costs several times the rest of the kernel. index is the second tap's, in [0, ringLength);
    // indices and sample numbers are whole numbers, exact in a float.
    static bool mayReadLaterWrites(GF index, int offset, int used, GF lanes,
                                   const GrainRenderJob& job) noexcept
    {
        const GF length = G::set((float) job.ringLength);
        // The second tap's place among the samples the block writes, in [0, ringLength).
        GF k = index - (float) job.writeStart;
        k = k + G::maskAnd(G::less(k, G::zero()), length);
        // Away from the ring's ends the taps' places are k - 1 to k + 2; a lane is clear when they
        // all come at or before its sample, or after the block's last.
        const GF sample = (float) (job.firstSample + offset) + lanes;
        const std::uint32_t clear = G::signMask(G::maskOr(
            G::greaterEqual(sample, k + 2.0f), G::greaterEqual(k - 1.0f, G::set((float) job.blockLength))));
        const std::uint32_t nearEnds =
            G::signMask(G::maskOr(G::less(k, G::set(1.0f)), G::greaterEqual(k, length - 2.0f)));
        const std::uint32_t usedLanes = used == G::width ? G::allLanes : (1u << used) - 1u;
        return ((~clear | nearEnds) & usedLanes) != 0;
    }

    // Replaces taps that read ring samples this block writes only after the sample being rendered
    // by what those ring samples held before the block.
    static GF tapsBeforeWrite(GF taps, GI index, int firstInVector, const GrainRenderJob& job) noexcept
    {
        alignas(64) std::int32_t indices[G::width];
        alignas(64) float values[G::width];
        G::istore(indices, index);
        G::store(values, taps);
        for (int lane = 0; lane < G::width; ++lane)
        {
            int j = indices[lane];
            j = j < 0 ? j + job.ringLength : (j >= job.ringLength ? j - job.ringLength : j);
            int k = j - job.writeStart;
            if (k < 0)
                k += job.ringLength;
            if (k < job.blockLength && k > job.firstSample + firstInVector + lane)
                values[lane] = job.overwritten[k];
        }
        return G::load(values);
    }

    // Where a grain's values come from runs (ValueRun): the run of the last vector, its values
    // there, and whether those lanes all lie at or after the run's first sample.
    // values and stride are written before they are read (exact is false until then). Zeroed
    // as vectors: an aggregate's zeroing became a string store at the start of every grain.
    struct RunCursor
    {
        explicit RunCursor(const ValueRun* first) noexcept : run(first), values(G::zero()), stride(G::zero())
        {
        }

        const ValueRun* run;
        GF values, stride;
        bool exact = false;
    };

    // The values of consecutive runs over the vector of samples from offset, as fillRun writes
    // them (start + k * step, k counted in floats); lanes past used hold 0, as the loads from
    // arrays fill them. Within a run the next vector's values are this vector's plus width steps:
    // both the sum and the step's multiple are exact there, so that is the same value.
    static GF valuesOfRuns(RunCursor& c, int offset, int used, GF lanes) noexcept
    {
        const ValueRun* r = c.run;
        if (c.exact && r->end > offset)
        {
            c.values = c.values + c.stride;
        }
        else
        {
            while (r->end <= offset)
                ++r;
            c.values = r->start + (lanes + (float) (offset - r->begin)) * r->step;
            c.stride = G::set((float) G::width * r->step);
        }
        GF v = c.values;
        c.exact = true;
        while (r->end < offset + used)
        {
            ++r;
            const GF from = G::set((float) (r->begin - offset));
            const GF x = r->start + (lanes - from) * r->step;
            v = GM::select(G::greaterEqual(lanes, from), x, v);
            c.exact = false; // this run's lanes before its start are not its values
        }
        c.run = r;
        if (used < G::width)
            v = GM::select(G::less(lanes, G::set((float) used)), v, G::zero());
        return v;
    }

    static void renderGrain(const GrainRenderJob& job) noexcept
    {
        if (job.phaseRuns != nullptr)
            renderGrainFrom<true>(job);
        else
            renderGrainFrom<false>(job);
    }

    // Where a grain reads from and how far through its window it is.
    struct GrainCursors
    {
        RunCursor phase, position;
    };

    // The windowed, interpolated samples of a grain for the vector at offset: everything before
    // the drive.
    template <bool fromRuns>
    [[gnu::always_inline]] static GF windowedGrain(const GrainRenderJob& job, GrainCursors& cursors,
                                                   int offset, int used, GF lanes) noexcept
    {
        using F = GF;
        using I = GI;
        F phase, position;
        if constexpr (fromRuns)
        {
            phase = valuesOfRuns(cursors.phase, offset, used, lanes);
            position = valuesOfRuns(cursors.position, offset, used, lanes);
        }
        else
        {
            phase = GM::loadPart(job.phase + offset, used);
            // Unused lanes read sample 0: always inside the ring.
            position = GM::loadPart(job.position + offset, used);
        }
        if (!job.insideRing)
            position = wrapPositions(position, used, (float) job.ringLength);

        const I index = G::truncate(position);
        const F t = position - G::toFloat(index);

        // The four taps. Where the grain reads forwards at exactly one sample per sample, they
        // are four runs of neighbouring ring samples.
        F a, b, c, d;
        const std::int32_t first = G::ifirst(index);
        if (G::signMask(G::iequal(index, G::iadd(G::iset(first), G::ilanes()))) == G::allLanes)
        {
            const float* base = job.ring + first;
            a = G::load(base - 1);
            b = G::load(base);
            c = G::load(base + 1);
            d = G::load(base + 2);
        }
        else
        {
            G::taps(job.ring, job.ringLength, index, a, b, c, d);
        }
        if (job.overwritten != nullptr && mayReadLaterWrites(G::toFloat(index), offset, used, lanes, job))
        {
            a = tapsBeforeWrite(a, G::isub(index, G::iset(1)), offset, job);
            b = tapsBeforeWrite(b, index, offset, job);
            c = tapsBeforeWrite(c, G::iadd(index, G::iset(1)), offset, job);
            d = tapsBeforeWrite(d, G::iadd(index, G::iset(2)), offset, job);
        }

        // Catmull-Rom, term for term as b + 0.5 t ((c - a) + t ((2a - 5b + 4c - d) + t (3 (b - c) + d
        // - a))); each product and the sum after it one mulAdd (one rounding where the set fuses).
        const F cubic = G::mulAdd(G::set(3.0f), b - c, d) - a;
        const F quadratic = G::mulAdd(G::set(4.0f), c, G::mulAdd(G::set(-5.0f), b, 2.0f * a)) - d;
        F inner = G::mulAdd(t, cubic, quadratic);
        inner = G::mulAdd(t, inner, c - a);
        const F interpolated = G::mulAdd(0.5f * t, inner, b);

        return interpolated * GM::hannWindow(phase);
    }

    // The drive of a windowed grain sample: tanh of gain times it where the gain is not 0.
    [[gnu::always_inline]] static GF saturate(const GrainRenderJob& job, GF s, int offset, int used) noexcept
    {
        const GF gain = GM::loadPart(job.driveGain + offset, used);
        return GM::select(G::notEqual(gain, G::zero()), GM::hyperbolicTangent(gain * s), s);
    }

    // Then, where the drive folds: s - 0.15 sin(s x 2 pi x (drive - 0.5) x 4), counted in turns; a
    // fold depth of 0 leaves s as it is.
    [[gnu::always_inline]] static GF fold(const GrainRenderJob& job, GF s, int offset, int used) noexcept
    {
        const GF depth = GM::loadPart(job.foldDepth + offset, used);
        const GF turns = s * depth * 4.0f;
        return s - 0.15f * GM::sineOfTurns(turns);
    }

    [[gnu::always_inline]] static void addToSum(const GrainRenderJob& job, GF s, GF amplitude, int offset,
                                                int used) noexcept
    {
        float* sum = job.sum + offset;
        GM::storePart(sum, G::mulAdd(s, amplitude, GM::loadPart(sum, used)), used);
    }

    template <bool fromRuns>
    static void renderGrainFrom(const GrainRenderJob& job) noexcept
    {
        const GF amplitude = G::set(job.amplitude);
        const GF lanes = G::toFloat(G::ilanes());
        GrainCursors cursors{RunCursor(job.phaseRuns), RunCursor(job.positionRuns)};
        if (!job.driven)
        {
            // Inlined into the loop, so that its many constants stay in registers across vectors.
            GM::forEachVector(
                job.count, [&](int offset, int used) __attribute__((always_inline)) {
                    addToSum(job, windowedGrain<fromRuns>(job, cursors, offset, used, lanes), amplitude,
                             offset, used);
                });
            return;
        }
        // Driven, each vector's arithmetic is one long chain from the taps to the sum, longer than
        // the processor looks ahead: the next vectors could not start while it waits. A pass for
        // each of windowing, saturating and folding a stretch gives short, independent iterations
        // (the same operations on the same values).
        constexpr int stretch = 256;
        alignas(64) float buffer[stretch];
        const auto vectors = [](int from, int to, auto&& body) __attribute__((always_inline))
        {
            for (int offset = from; offset < to; offset += G::width)
                body(offset, to - offset < G::width ? to - offset : G::width, offset - from);
        };
        for (int from = 0; from < job.count; from += stretch)
        {
            const int to = from + stretch < job.count ? from + stretch : job.count;
            vectors(
                from, to, [&](int offset, int used, int k) __attribute__((always_inline)) {
                    G::store(buffer + k, windowedGrain<fromRuns>(job, cursors, offset, used, lanes));
                });
            vectors(
                from, to, [&](int offset, int used, int k) __attribute__((always_inline)) {
                    const GF s = saturate(job, G::load(buffer + k), offset, used);
                    if (job.folded)
                        G::store(buffer + k, s);
                    else
                        addToSum(job, s, amplitude, offset, used);
                });
            if (job.folded)
                vectors(
                    from, to, [&](int offset, int used, int k) __attribute__((always_inline)) {
                        addToSum(job, fold(job, G::load(buffer + k), offset, used), amplitude, offset, used);
                    });
        }
    }

    static void driveGains(const float* drive, int count, float* gain, float* foldDepth) noexcept
    {
        GM::forEachVector(count, [&](int offset, int used) {
            const GF x = GM::loadPart(drive + offset, used);
            const GF k = (GM::exponential(5.0f * x) - 1.0f) * 8.0f + 1.0f;
            GM::storePart(gain + offset, G::maskAnd(G::less(G::set(0.01f), x), k), used);
            const GF half = G::set(0.5f);
            GM::storePart(foldDepth + offset, G::maskAnd(G::less(half, x), x - half), used);
        });
    }
};
} // namespace mw
