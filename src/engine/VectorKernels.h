#pragma once

// The engine's kernels, written once as a template on a set of vector operations V (simd::Sse2,
// simd::Avx2 or simd::Avx512) and instantiated by exactly one source file per instruction set, each compiled
// with its own flags. V's internal linkage passes to every instantiation, so nothing compiled
// for a wider instruction set can reach the baseline code; and nothing here calls a library
// function that is not a builtin.
//
// The approximations here stay within a few units in the last place of the library functions
// they replace: the sound depends on them only through values whose rounding it cannot hear.
#include "engine/EngineKernels.h"
#include "engine/LfoShapes.h"
#include "engine/VectorMath.h"

#include <cstdint>

namespace mw
{
template <typename V>
struct VectorKernels
{
    // The grain kernel and the per-sample helpers with long arithmetic run two vectors at a time
    // (G); the filters one (V).
    using G = simd::Twice<V>;
    using GM = simd::VectorMath<G>;
    using M = simd::VectorMath<V>;
    using GF = typename G::F;
    using GI = typename G::I;
    using VF = typename V::F;
    using D = typename V::D;

    // tan(x) in double precision for 0 <= x < pi / 2, with the rational approximation and the
    // three-part pi / 4 of the Cephes library: within a few parts in 1e16, so rounding the result
    // to single precision almost always gives what rounding the library's tan gives.
    static D tangent(D x) noexcept
    {
        const D quarterPi = V::dset(7.85398163397448309616e-1);
        // Above pi / 4, tan(x) = -1 / tan(x - pi / 2).
        const D upper = V::dless(quarterPi, x);
        const D y = V::dselect(upper, V::dset(2.0), V::dset(0.0));
        D z = V::dsub(x, V::dmul(y, V::dset(7.853981554508209228515625e-1)));
        z = V::dsub(z, V::dmul(y, V::dset(7.94662735614792836714e-9)));
        z = V::dsub(z, V::dmul(y, V::dset(3.06161699786838294307e-17)));
        const D zz = V::dmul(z, z);
        D p = V::dset(-1.30936939181383777646e4);
        p = V::dadd(V::dmul(p, zz), V::dset(1.15351664838587416140e6));
        p = V::dadd(V::dmul(p, zz), V::dset(-1.79565251976484877988e7));
        D q = V::dadd(zz, V::dset(1.36812963470692954678e4));
        q = V::dadd(V::dmul(q, zz), V::dset(-1.32089234440210967447e6));
        q = V::dadd(V::dmul(q, zz), V::dset(2.50083801823357915839e7));
        q = V::dadd(V::dmul(q, zz), V::dset(-5.38695755929454629881e7));
        // tan(z) = z (q + z^2 p) / q, and above pi / 4 its negative reciprocal: one division.
        const D n = V::dmul(z, V::dadd(q, V::dmul(zz, p)));
        return V::ddiv(V::dselect(upper, V::dsub(V::dset(0.0), q), n), V::dselect(upper, n, q));
    }

    // ---------------------------------------------------------------------------------------------
    // Grain rendering

    // Wraps read positions into the ring as the plain engine does: fmod, then + length when
    // negative. Within one ring length either side that is a subtraction or an addition (as exact
    // as fmod); the rare others take fmod itself.
    static GF wrapPositions(GF pos, int used, float ringLength) noexcept
    {
        const GF size = G::set(ringLength);
        GF p = GM::select(G::greaterEqual(pos, size), G::sub(pos, size), pos);
        p = GM::select(G::less(p, G::zero()), G::add(p, size), p);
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
        GF k = G::sub(index, G::set((float) job.writeStart));
        k = G::add(k, G::maskAnd(G::less(k, G::zero()), length));
        // Away from the ring's ends the taps' places are k - 1 to k + 2; a lane is clear when they
        // all come at or before its sample, or after the block's last.
        const GF sample = G::add(G::set((float) (job.firstSample + offset)), lanes);
        const std::uint32_t clear =
            G::signMask(G::maskOr(G::greaterEqual(sample, G::add(k, G::set(2.0f))),
                                  G::greaterEqual(G::sub(k, G::set(1.0f)), G::set((float) job.blockLength))));
        const std::uint32_t nearEnds = G::signMask(
            G::maskOr(G::less(k, G::set(1.0f)), G::greaterEqual(k, G::sub(length, G::set(2.0f)))));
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
            c.values = G::add(c.values, c.stride);
        }
        else
        {
            while (r->end <= offset)
                ++r;
            c.values = G::add(G::set(r->start),
                              G::mul(G::add(lanes, G::set((float) (offset - r->begin))), G::set(r->step)));
            c.stride = G::set((float) G::width * r->step);
        }
        GF v = c.values;
        c.exact = true;
        while (r->end < offset + used)
        {
            ++r;
            const GF from = G::set((float) (r->begin - offset));
            const GF x = G::add(G::set(r->start), G::mul(G::sub(lanes, from), G::set(r->step)));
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
        const F t = G::sub(position, G::toFloat(index));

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
        // - a))).
        const F cubic = G::sub(G::add(G::mul(G::set(3.0f), G::sub(b, c)), d), a);
        const F quadratic = G::sub(
            G::add(G::sub(G::mul(G::set(2.0f), a), G::mul(G::set(5.0f), b)), G::mul(G::set(4.0f), c)), d);
        F inner = G::add(quadratic, G::mul(t, cubic));
        inner = G::add(G::sub(c, a), G::mul(t, inner));
        const F interpolated = G::add(b, G::mul(G::mul(G::set(0.5f), t), inner));

        return G::mul(interpolated, GM::hannWindow(phase));
    }

    // The drive of a windowed grain sample: tanh of gain times it where the gain is not 0.
    [[gnu::always_inline]] static GF saturate(const GrainRenderJob& job, GF s, int offset, int used) noexcept
    {
        const GF gain = GM::loadPart(job.driveGain + offset, used);
        return GM::select(G::notEqual(gain, G::zero()), GM::hyperbolicTangent(G::mul(gain, s)), s);
    }

    // Then, where the drive folds: s - 0.15 sin(s x 2 pi x (drive - 0.5) x 4), counted in turns; a
    // fold depth of 0 leaves s as it is.
    [[gnu::always_inline]] static GF fold(const GrainRenderJob& job, GF s, int offset, int used) noexcept
    {
        const GF depth = GM::loadPart(job.foldDepth + offset, used);
        const GF turns = G::mul(G::mul(s, depth), G::set(4.0f));
        return G::sub(s, G::mul(G::set(0.15f), GM::sineOfTurns(turns)));
    }

    [[gnu::always_inline]] static void addToSum(const GrainRenderJob& job, GF s, GF amplitude, int offset,
                                                int used) noexcept
    {
        float* sum = job.sum + offset;
        GM::storePart(sum, G::add(GM::loadPart(sum, used), G::mul(s, amplitude)), used);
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

    // ---------------------------------------------------------------------------------------------
    // Block helpers, two vectors at a time where their arithmetic is long

    // The LFO shapes' arithmetic on G's vectors, the sine counted in turns.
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
            const GF x = G::add(GM::loadPart(phase + i, used), G::set(offset));
            GF f = G::sub(x, G::maskAnd(G::greaterEqual(x, one), one));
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
        const GF depth = G::set(job.depth), scale = G::set(job.scale), value = G::set(job.value);
        const GF lowest = G::set(job.lowest), highest = G::set(job.highest), one = G::set(1.0f);
        GM::forEachVector(job.count, [&](int offset, int used) {
            const GF x = GM::loadPart(job.from + offset, used);
            GF y;
            if (job.apply == Apply::times)
            {
                y = G::mul(value, x);
            }
            else
            {
                const GF fade = GM::loadPart(job.fade + offset, used);
                const GF moved = G::mul(x, depth);
                y = job.fadeBeforeScale ? G::mul(G::mul(moved, fade), scale)
                                        : G::mul(G::mul(moved, scale), fade);
                if (job.apply == Apply::offset)
                    y = G::add(y, value);
                else if (job.apply == Apply::factor)
                    y = G::mul(G::add(y, one), value);
            }
            if (job.apply != Apply::sweep)
            {
                // limitTo: the lowest below it, else the smaller of the highest and y (the highest
                // for NaN).
                y = GM::select(G::less(y, lowest), lowest, GM::select(G::less(y, highest), y, highest));
            }
            GM::storePart(job.out + offset, y, used);
        });
    }

    static void exp2Block(const float* x, float* out, int count) noexcept
    {
        GM::forEachVector(count, [&](int offset, int used) {
            GM::storePart(out + offset, GM::exp2(GM::loadPart(x + offset, used)), used);
        });
    }

    static void filterCoefficients(const float* cutoff, const float* resonance, int count, double sampleRate,
                                   float* g, float* r2, float* h) noexcept
    {
        const D scale = V::dset(3.14159265358979323846);
        // pi fc / fs with fs's reciprocal: at most an ulp of a double away from the quotient.
        const D perRate = V::dset(1.0 / sampleRate);
        const D one = V::dset(1.0);
        M::forEachVector(count, [&](int offset, int used) {
            // Unused lanes compute with harmless values.
            const VF c = M::loadPart(cutoff + offset, used, 1000.0f);
            const VF q = M::loadPart(resonance + offset, used, 1.0f);
            const VF gain = V::fromDoubles(tangent(V::dmul(V::dmul(scale, V::lowToDouble(c)), perRate)),
                                           tangent(V::dmul(V::dmul(scale, V::highToDouble(c)), perRate)));
            // 1 / Q in single precision is 1 / Q in double precision rounded to single: a quotient
            // rounded to 53 bits and then to 24 rounds as if rounded to 24 at once (53 >= 2 x 24 + 2).
            const VF damping = V::div(V::set(1.0f), q);
            // 1 / (1 + R2 g + g g), the two products rounded to single precision first.
            const VF rg = V::mul(damping, gain);
            const VF gg = V::mul(gain, gain);
            const VF normalise =
                V::fromDoubles(V::ddiv(one, V::dadd(V::dadd(one, V::lowToDouble(rg)), V::lowToDouble(gg))),
                               V::ddiv(one, V::dadd(V::dadd(one, V::highToDouble(rg)), V::highToDouble(gg))));
            M::storePart(g + offset, gain, used);
            M::storePart(r2 + offset, damping, used);
            M::storePart(h + offset, normalise, used);
        });
    }

    static void driveGains(const float* drive, int count, float* gain, float* foldDepth) noexcept
    {
        GM::forEachVector(count, [&](int offset, int used) {
            const GF x = GM::loadPart(drive + offset, used);
            const GF k =
                G::add(G::mul(G::sub(GM::exponential(G::mul(G::set(5.0f), x)), G::set(1.0f)), G::set(8.0f)),
                       G::set(1.0f));
            GM::storePart(gain + offset, G::maskAnd(G::less(G::set(0.01f), x), k), used);
            const GF half = G::set(0.5f);
            GM::storePart(foldDepth + offset, G::maskAnd(G::less(half, x), G::sub(x, half)), used);
        });
    }

    static void mixGains(const float* mix, int count, float* dry, float* wet, float* duckDepth) noexcept
    {
        GM::forEachVector(count, [&](int offset, int used) {
            const GF theta = G::mul(GM::loadPart(mix + offset, used), G::set(1.5707964f));
            const GF s = GM::sinQuarter(theta);
            // cos = 1 - 2 sin^2(theta / 2): exactly 1 at a mix of 0.
            const GF h = GM::sinQuarter(G::mul(theta, G::set(0.5f)));
            const GF c = G::sub(G::set(1.0f), G::mul(G::set(2.0f), G::mul(h, h)));
            const GF p = G::mul(G::add(c, c), s);
            GM::storePart(dry + offset, c, used);
            GM::storePart(wet + offset, s, used);
            GM::storePart(duckDepth + offset, G::mul(G::mul(p, G::set(0.8f)), p), used);
        });
    }

    static void softLimitBlock(float* samples, int count) noexcept
    {
        const GF knee = G::set(0.7f);
        GM::forEachVector(count, [&](int offset, int used) {
            const GF y = GM::loadPart(samples + offset, used);
            const GF a = GM::absolute(y);
            const auto over = G::less(knee, a);
            if (G::signMask(over) == 0)
                return;
            const GF limited = G::add(
                knee, G::mul(G::set(0.3f), GM::hyperbolicTangent(G::div(G::sub(a, knee), G::set(0.3f)))));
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
            F p = G::add(GM::loadPart(offset + i, used), GM::loadPart(phase + i, used));
            p = G::sub(p, G::maskAnd(G::greaterEqual(p, one), one));
            // Rises over the attack, open until half the cycle, falls over the release, then closed
            // (an attack or release of 0 jumps).
            const F up = attack > 0.0f ? G::div(p, a) : one;
            const F down = release > 0.0f ? G::sub(one, G::div(G::sub(p, half), r)) : zero;
            F e = GM::select(G::less(p, G::add(half, r)), down, zero);
            e = GM::select(G::less(p, half), one, e);
            e = GM::select(G::less(p, a), up, e);
            const F x = GM::loadPart(samples + i, used);
            GM::storePart(samples + i, G::mul(x, G::sub(one, G::mul(d, G::sub(one, e)))), used);
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Band filters side by side. Lanes run band 0 left, band 0 right, band 1 left, ... so one
    // sample of every band and channel takes 8 / width vectors. The filters' recursion is a chain of
    // seven dependent operations per sample; side by side the four bands share one chain's time.

    static void filterBank(FilterBankJob& job) noexcept
    {
        // Eight lanes hold every band and channel: a wider vector runs its half's kernel.
        if constexpr (V::width > 2 * FilterBankJob::kMaxBands)
            VectorKernels<typename V::Half>::filterBank(job);
        else
            filterBankLanes(job);
    }

    static void filterBankLanes(FilterBankJob& job) noexcept
    {
        constexpr int kLanes = 2 * FilterBankJob::kMaxBands;
        constexpr int kVectors = kLanes / V::width;
        constexpr int kBandsPerVector = V::width / 2;
        using F = VF;

        // Bands outside the bank filter silence with harmless coefficients and are not stored.
        const float zero = 0.0f, one = 1.0f;
        const float* g[FilterBankJob::kMaxBands];
        const float* r2[FilterBankJob::kMaxBands];
        const float* h[FilterBankJob::kMaxBands];
        int stride[FilterBankJob::kMaxBands];
        bool anyPerSample = false;
        alignas(64) float s1[kLanes], s2[kLanes];
        for (int b = 0; b < FilterBankJob::kMaxBands; ++b)
        {
            const bool used = b < job.numBands;
            g[b] = used ? job.band[b].g : &zero;
            r2[b] = used ? job.band[b].r2 : &zero;
            h[b] = used ? job.band[b].h : &one;
            stride[b] = used && job.band[b].perSample ? 1 : 0;
            anyPerSample = anyPerSample || stride[b] != 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                s1[2 * b + ch] = used ? job.band[b].s1[ch] : 0.0f;
                s2[2 * b + ch] = used ? job.band[b].s2[ch] : 0.0f;
            }
        }

        const auto spread = [&](const float* const* values, int i, int vector) {
            alignas(64) float lanes[V::width];
            for (int k = 0; k < kBandsPerVector; ++k)
            {
                const int b = vector * kBandsPerVector + k;
                lanes[2 * k] = lanes[2 * k + 1] = values[b][i * stride[b]];
            }
            return V::load(lanes);
        };

        F state1[kVectors], state2[kVectors], gain[kVectors], damping[kVectors], norm[kVectors];
        for (int v = 0; v < kVectors; ++v)
        {
            state1[v] = V::load(s1 + v * V::width);
            state2[v] = V::load(s2 + v * V::width);
            gain[v] = spread(g, 0, v);
            damping[v] = spread(r2, 0, v);
            norm[v] = spread(h, 0, v);
        }

        // Outputs gather in a small block and go out eight samples at a time.
        constexpr int kBlock = 8;
        alignas(64) float out[kBlock][kLanes];
        const float* inLeft = job.input[0];
        const float* inRight = job.input[1];
        const auto flush = [&](int first, int samples) {
            for (int b = 0; b < job.numBands; ++b)
                for (int ch = 0; ch < 2; ++ch)
                    if (float* o = job.band[b].output[ch])
                        for (int k = 0; k < samples; ++k)
                            o[first + k] = out[k][2 * b + ch];
        };

        for (int i = 0; i < job.count; ++i)
        {
            alignas(64) float pair[V::width];
            for (int k = 0; k < V::width; k += 2)
                pair[k] = inLeft[i], pair[k + 1] = inRight[i];
            const F x = V::load(pair);
            for (int v = 0; v < kVectors; ++v)
            {
                if (anyPerSample)
                {
                    gain[v] = spread(g, i, v);
                    damping[v] = spread(r2, i, v);
                    norm[v] = spread(h, i, v);
                }
                const F gr = V::add(gain[v], damping[v]);
                const F hp = V::mul(norm[v], V::sub(V::sub(x, V::mul(state1[v], gr)), state2[v]));
                const F bp = V::add(V::mul(hp, gain[v]), state1[v]);
                state1[v] = V::add(V::mul(hp, gain[v]), bp);
                const F lp = V::add(V::mul(bp, gain[v]), state2[v]);
                state2[v] = V::add(V::mul(bp, gain[v]), lp);
                V::store(out[i % kBlock] + v * V::width, bp);
            }
            if (i % kBlock == kBlock - 1)
                flush(i - (kBlock - 1), kBlock);
        }
        if (job.count % kBlock != 0)
            flush(job.count - job.count % kBlock, job.count % kBlock);

        for (int v = 0; v < kVectors; ++v)
        {
            V::store(s1 + v * V::width, state1[v]);
            V::store(s2 + v * V::width, state2[v]);
        }
        for (int b = 0; b < job.numBands; ++b)
            for (int ch = 0; ch < 2; ++ch)
                if (job.band[b].output[ch] != nullptr)
                    job.band[b].s1[ch] = s1[2 * b + ch], job.band[b].s2[ch] = s2[2 * b + ch];
    }

    // The table of these kernels, under the instruction set's name.
    static constexpr EngineKernels table(const char* name) noexcept
    {
        return EngineKernels{name,           renderGrain,        lfoShape,   exp2Block,
                             targetSweep,    filterCoefficients, driveGains, mixGains,
                             softLimitBlock, stutterGate,        filterBank};
    }
};
} // namespace mw
