// The engine's vector kernels, written once against a set of vector operations V
// (simd::Sse2 or simd::Avx2). Included by exactly one source file per instruction set, inside
// an anonymous namespace where V is declared; includes nothing and calls no library template,
// so nothing compiled for a wider instruction set can reach the baseline code.
//
// The approximations here stay within a few units in the last place of the library functions
// they replace: the sound depends on them only through values whose rounding it cannot hear.

using F = V::F;
using I = V::I;
using D = V::D;

inline F select(F mask, F a, F b) noexcept
{
    return V::bitOr(V::bitAnd(mask, a), V::bitAndNot(mask, b));
}

inline F absolute(F x) noexcept
{
    return V::bitAndNot(V::set(-0.0f), x);
}

// sin(x) for |x| <= pi / 2 by its Taylor series to x^13: error below 1e-8 plus rounding.
inline F sinQuarter(F x) noexcept
{
    const F x2 = V::mul(x, x);
    F p = V::set(1.0f / 6227020800.0f);
    p = V::sub(V::set(1.0f / 39916800.0f), V::mul(x2, p));
    p = V::sub(V::set(1.0f / 362880.0f), V::mul(x2, p));
    p = V::sub(V::set(1.0f / 5040.0f), V::mul(x2, p));
    p = V::sub(V::set(1.0f / 120.0f), V::mul(x2, p));
    p = V::sub(V::set(1.0f / 6.0f), V::mul(x2, p));
    p = V::sub(V::set(1.0f), V::mul(x2, p));
    return V::mul(x, p);
}

// sin(x) for |x| < 2^20: whole turns taken out with a two-part 2 pi (so the remainder stays
// exact), the remainder folded into [-pi / 2, pi / 2] with a two-part pi.
inline F sine(F x) noexcept
{
    const F turns = V::toFloat(V::roundToInt(V::mul(x, V::set(0.159154943091895335769f))));
    F r = V::sub(x, V::mul(turns, V::set(6.28125f)));
    r = V::sub(r, V::mul(turns, V::set(1.93530717958647692e-3f)));
    // sin(r) = sin(pi - r) above pi / 2 and sin(-pi - r) below -pi / 2.
    const F halfPi = V::set(1.57079632679489661923f);
    const F piHigh = V::set(3.140625f), piLow = V::set(9.67653589793e-4f);
    const F above = V::less(halfPi, r);
    const F below = V::less(r, V::sub(V::zero(), halfPi));
    r = select(above, V::add(V::sub(piHigh, r), piLow), r);
    r = select(below, V::sub(V::sub(V::sub(V::zero(), piHigh), r), piLow), r);
    return sinQuarter(r);
}

// 2^n as a float, for integer n in the normal range.
inline F powerOfTwo(I n) noexcept
{
    return V::asFloat(V::ishiftLeft23(V::iadd(n, V::iset(127))));
}

// e^x for |x| <= 80: 2^n e^r with |r| <= ln2 / 2 and a degree-7 series for e^r.
inline F exponential(F x) noexcept
{
    const I n = V::roundToInt(V::mul(x, V::set(1.44269504088896341f)));
    const F nf = V::toFloat(n);
    F r = V::sub(x, V::mul(nf, V::set(0.693359375f)));
    r = V::sub(r, V::mul(nf, V::set(-2.12194440e-4f)));
    F p = V::set(1.0f / 5040.0f);
    p = V::add(V::mul(p, r), V::set(1.0f / 720.0f));
    p = V::add(V::mul(p, r), V::set(1.0f / 120.0f));
    p = V::add(V::mul(p, r), V::set(1.0f / 24.0f));
    p = V::add(V::mul(p, r), V::set(1.0f / 6.0f));
    p = V::add(V::mul(p, r), V::set(0.5f));
    p = V::add(V::mul(p, r), V::set(1.0f));
    p = V::add(V::mul(p, r), V::set(1.0f));
    return V::mul(p, powerOfTwo(n));
}

// 2^x for |x| <= 100: 2^n 2^r with |r| <= 1/2 (exact) and a degree-8 series for 2^r, which is
// exactly 1 at x = 0.
inline F powerOfTwo(F x) noexcept
{
    const F limit = V::set(100.0f);
    x = V::max(V::min(x, limit), V::sub(V::zero(), limit));
    const I n = V::roundToInt(x);
    const F r = V::sub(x, V::toFloat(n));
    F p = V::set(1.01780860092396997e-7f);
    p = V::add(V::mul(p, r), V::set(1.32154867901443094e-6f));
    p = V::add(V::mul(p, r), V::set(1.52527338040598403e-5f));
    p = V::add(V::mul(p, r), V::set(1.54035303933816100e-4f));
    p = V::add(V::mul(p, r), V::set(1.33335581464284434e-3f));
    p = V::add(V::mul(p, r), V::set(9.61812910762847716e-3f));
    p = V::add(V::mul(p, r), V::set(5.55041086648215800e-2f));
    p = V::add(V::mul(p, r), V::set(2.40226506959100712e-1f));
    p = V::add(V::mul(p, r), V::set(6.93147180559945309e-1f));
    p = V::add(V::mul(p, r), V::set(1.0f));
    return V::mul(p, powerOfTwo(n));
}

// tanh(x) = 1 - 2 / (e^2x + 1); from |x| = 15 on, single precision holds +-1 exactly, as the
// library's tanh does.
inline F hyperbolicTangent(F x) noexcept
{
    const F limit = V::set(15.0f);
    const F clamped = V::max(V::min(x, limit), V::sub(V::zero(), limit));
    const F e = exponential(V::add(clamped, clamped));
    const F one = V::set(1.0f);
    const F t = V::sub(one, V::div(V::set(2.0f), V::add(e, one)));
    // Near zero the quotient form loses relative precision; tanh(x) is x there.
    return select(V::less(absolute(x), V::set(0.0004f)), x, t);
}

// The Hann window (1 - cos(2 pi phase)) / 2, from the same rounded angle 6.2831855 x phase the
// plain expression uses, with cos(angle) = -sin(pi / 2 - |angle - pi|): the two differ by little
// more than the rounding of the cosine.
inline F hannWindow(F phase) noexcept
{
    const F angle = V::mul(phase, V::set(6.2831855f));
    const F shifted = V::sub(V::sub(angle, V::set(3.140625f)), V::set(9.67653589793e-4f));
    const F quarter = V::add(V::sub(V::set(1.5707963705062866f), absolute(shifted)), V::set(-4.37113900018624e-8f));
    return V::mul(V::add(V::set(1.0f), sinQuarter(quarter)), V::set(0.5f));
}

// tan(x) in double precision for 0 <= x < pi / 2, with the rational approximation and the
// three-part pi / 4 of the Cephes library: within a few parts in 1e16, so rounding the result
// to single precision almost always gives what rounding the library's tan gives.
inline D tangent(D x) noexcept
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
    const D t = V::dadd(z, V::dmul(z, V::ddiv(V::dmul(zz, p), q)));
    return V::dselect(upper, V::ddiv(V::dset(-1.0), t), t);
}

// Runs body(offset, lanesInUse) over count elements, one vector at a time; the last vector may
// be partly used.
template <typename Body>
inline void forEachVector(int count, Body&& body) noexcept
{
    for (int offset = 0; offset < count; offset += V::width)
        body(offset, count - offset < V::width ? count - offset : V::width);
}

// Loads up to width floats; lanes past `used` read as fill.
inline F loadPart(const float* p, int used, float fill = 0.0f) noexcept
{
    if (used == V::width)
        return V::load(p);
    alignas(32) float lanes[V::width];
    for (int i = 0; i < V::width; ++i)
        lanes[i] = i < used ? p[i] : fill;
    return V::load(lanes);
}

inline void storePart(float* p, F x, int used) noexcept
{
    if (used == V::width)
    {
        V::store(p, x);
        return;
    }
    alignas(32) float lanes[V::width];
    V::store(lanes, x);
    for (int i = 0; i < used; ++i)
        p[i] = lanes[i];
}

// ---------------------------------------------------------------------------------------------
// Grain rendering

// Wraps read positions into the ring as the plain engine does: fmod, then + length when
// negative. Within one ring length either side that is a subtraction or an addition (as exact
// as fmod); the rare others take fmod itself.
inline F wrapPositions(F pos, const float* unwrapped, int used, float ringLength) noexcept
{
    const F size = V::set(ringLength);
    F p = select(V::greaterEqual(pos, size), V::sub(pos, size), pos);
    p = select(V::less(p, V::zero()), V::add(p, size), p);
    const int outside = V::signMask(V::bitOr(V::greaterEqual(p, size), V::less(p, V::zero())));
    if (outside == 0)
        return p;
    alignas(32) float lanes[V::width];
    V::store(lanes, p);
    for (int lane = 0; lane < used; ++lane)
    {
        if (((outside >> lane) & 1) != 0)
        {
            const float q = __builtin_fmodf(unwrapped[lane], ringLength);
            lanes[lane] = q < 0.0f ? q + ringLength : q;
        }
    }
    return V::load(lanes);
}

// Replaces taps that read ring samples this block writes only after the sample being rendered
// by what those ring samples held before the block.
inline F tapsBeforeWrite(F taps, I index, int firstInVector, const GrainRenderJob& job) noexcept
{
    alignas(32) std::int32_t indices[V::width];
    alignas(32) float values[V::width];
    V::istore(indices, index);
    V::store(values, taps);
    for (int lane = 0; lane < V::width; ++lane)
    {
        int j = indices[lane];
        j = j < 0 ? j + job.ringLength : (j >= job.ringLength ? j - job.ringLength : j);
        int k = j - job.writeStart;
        if (k < 0)
            k += job.ringLength;
        if (k < job.blockLength && k > job.firstSample + firstInVector + lane)
            values[lane] = job.overwritten[k];
    }
    return V::load(values);
}

inline void renderGrain(const GrainRenderJob& job) noexcept
{
    const float ringLength = (float) job.ringLength;
    const F amplitude = V::set(job.amplitude);

    forEachVector(job.count, [&](int offset, int used) {
        const F phase = loadPart(job.phase + offset, used);
        // Unused lanes read sample 0: always inside the ring.
        const F position = wrapPositions(loadPart(job.position + offset, used), job.position + offset, used, ringLength);

        const I index = V::truncate(position);
        const F t = V::sub(position, V::toFloat(index));

        // The four taps. Where the grain reads forwards at exactly one sample per sample, they
        // are four runs of neighbouring ring samples.
        F a, b, c, d;
        const std::int32_t first = V::ifirst(index);
        if (V::signMask(V::asFloat(V::iequal(index, V::iadd(V::iset(first), V::ilanes())))) == V::allLanes)
        {
            const float* base = job.ring + first;
            a = V::load(base - 1);
            b = V::load(base);
            c = V::load(base + 1);
            d = V::load(base + 2);
        }
        else
        {
            a = V::gather(job.ring, V::isub(index, V::iset(1)));
            b = V::gather(job.ring, index);
            c = V::gather(job.ring, V::iadd(index, V::iset(1)));
            d = V::gather(job.ring, V::iadd(index, V::iset(2)));
        }
        if (job.overwritten != nullptr)
        {
            a = tapsBeforeWrite(a, V::isub(index, V::iset(1)), offset, job);
            b = tapsBeforeWrite(b, index, offset, job);
            c = tapsBeforeWrite(c, V::iadd(index, V::iset(1)), offset, job);
            d = tapsBeforeWrite(d, V::iadd(index, V::iset(2)), offset, job);
        }

        // Catmull-Rom, term for term as b + 0.5 t ((c - a) + t ((2a - 5b + 4c - d) + t (3 (b - c) + d - a))).
        const F cubic = V::sub(V::add(V::mul(V::set(3.0f), V::sub(b, c)), d), a);
        const F quadratic =
            V::sub(V::add(V::sub(V::mul(V::set(2.0f), a), V::mul(V::set(5.0f), b)), V::mul(V::set(4.0f), c)), d);
        F inner = V::add(quadratic, V::mul(t, cubic));
        inner = V::add(V::sub(c, a), V::mul(t, inner));
        const F interpolated = V::add(b, V::mul(V::mul(V::set(0.5f), t), inner));

        F s = V::mul(interpolated, hannWindow(phase));

        if (job.driven)
        {
            const F gain = loadPart(job.driveGain + offset, used);
            s = select(V::notEqual(gain, V::zero()), hyperbolicTangent(V::mul(gain, s)), s);
            if (job.folded)
            {
                // s - 0.15 sin(s x 2 pi x (drive - 0.5) x 4); a fold depth of 0 leaves s as it is.
                const F depth = loadPart(job.foldDepth + offset, used);
                const F arg = V::mul(V::mul(V::mul(s, V::set(6.2831855f)), depth), V::set(4.0f));
                s = V::sub(s, V::mul(V::set(0.15f), sine(arg)));
            }
        }

        float* sum = job.sum + offset;
        storePart(sum, V::add(loadPart(sum, used), V::mul(s, amplitude)), used);
    });
}

// ---------------------------------------------------------------------------------------------
// Block helpers

inline void sineOfTurns(const float* turns, float* out, int count) noexcept
{
    forEachVector(count, [&](int offset, int used) {
        storePart(out + offset, sine(V::mul(loadPart(turns + offset, used), V::set(6.2831855f))), used);
    });
}

inline void exp2Block(const float* x, float* out, int count) noexcept
{
    forEachVector(count, [&](int offset, int used) {
        storePart(out + offset, powerOfTwo(loadPart(x + offset, used)), used);
    });
}

inline void filterCoefficients(const float* cutoff, const float* resonance, int count, double sampleRate, float* g,
                               float* r2, float* h) noexcept
{
    const D scale = V::dset(3.14159265358979323846);
    const D rate = V::dset(sampleRate);
    const D one = V::dset(1.0);
    forEachVector(count, [&](int offset, int used) {
        // Unused lanes compute with harmless values.
        const F c = loadPart(cutoff + offset, used, 1000.0f);
        const F q = loadPart(resonance + offset, used, 1.0f);
        const F gain = V::fromDoubles(tangent(V::ddiv(V::dmul(scale, V::lowToDouble(c)), rate)),
                                      tangent(V::ddiv(V::dmul(scale, V::highToDouble(c)), rate)));
        const F damping = V::fromDoubles(V::ddiv(one, V::lowToDouble(q)), V::ddiv(one, V::highToDouble(q)));
        // 1 / (1 + R2 g + g g), the two products rounded to single precision first.
        const F rg = V::mul(damping, gain);
        const F gg = V::mul(gain, gain);
        const F normalise = V::fromDoubles(
            V::ddiv(one, V::dadd(V::dadd(one, V::lowToDouble(rg)), V::lowToDouble(gg))),
            V::ddiv(one, V::dadd(V::dadd(one, V::highToDouble(rg)), V::highToDouble(gg))));
        storePart(g + offset, gain, used);
        storePart(r2 + offset, damping, used);
        storePart(h + offset, normalise, used);
    });
}

inline void driveGains(const float* drive, int count, float* gain, float* foldDepth) noexcept
{
    forEachVector(count, [&](int offset, int used) {
        const F x = loadPart(drive + offset, used);
        const F k = V::add(V::mul(V::sub(exponential(V::mul(V::set(5.0f), x)), V::set(1.0f)), V::set(8.0f)), V::set(1.0f));
        storePart(gain + offset, V::bitAnd(V::less(V::set(0.01f), x), k), used);
        const F half = V::set(0.5f);
        storePart(foldDepth + offset, V::bitAnd(V::less(half, x), V::sub(x, half)), used);
    });
}

inline void mixGains(const float* mix, int count, float* dry, float* wet, float* duckDepth) noexcept
{
    forEachVector(count, [&](int offset, int used) {
        const F theta = V::mul(loadPart(mix + offset, used), V::set(1.5707964f));
        const F s = sinQuarter(theta);
        // cos = 1 - 2 sin^2(theta / 2): exactly 1 at a mix of 0.
        const F h = sinQuarter(V::mul(theta, V::set(0.5f)));
        const F c = V::sub(V::set(1.0f), V::mul(V::set(2.0f), V::mul(h, h)));
        const F p = V::mul(V::add(c, c), s);
        storePart(dry + offset, c, used);
        storePart(wet + offset, s, used);
        storePart(duckDepth + offset, V::mul(V::mul(p, V::set(0.8f)), p), used);
    });
}

inline void softLimitBlock(float* samples, int count) noexcept
{
    const F knee = V::set(0.7f);
    forEachVector(count, [&](int offset, int used) {
        const F y = loadPart(samples + offset, used);
        const F a = absolute(y);
        const F over = V::less(knee, a);
        if (V::signMask(over) == 0)
            return;
        const F limited =
            V::add(knee, V::mul(V::set(0.3f), hyperbolicTangent(V::div(V::sub(a, knee), V::set(0.3f)))));
        const F signedLimited = V::bitOr(limited, V::bitAnd(V::set(-0.0f), y));
        storePart(samples + offset, select(over, signedLimited, y), used);
    });
}

constexpr EngineKernels makeKernels(const char* name) noexcept
{
    return EngineKernels{name, renderGrain, sineOfTurns, exp2Block, filterCoefficients, driveGains, mixGains,
                         softLimitBlock};
}
