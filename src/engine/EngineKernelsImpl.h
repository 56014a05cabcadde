// The engine's vector kernels, written once against a set of vector operations V
// (simd::Sse2 or simd::Avx2). Included by exactly one source file per instruction set, inside
// an anonymous namespace where V is declared; includes nothing and calls no library template,
// so nothing compiled for a wider instruction set can reach the baseline code.
//
// The approximations here stay within a few units in the last place of the library functions
// they replace: the sound depends on them only through values whose rounding it cannot hear.

// ---------------------------------------------------------------------------------------------
// Two vectors used as one of twice the width. The grain kernel runs on this: its long chains of
// dependent arithmetic then come in independent pairs, which the processor overlaps.

template <typename B>
struct Twice
{
    struct F
    {
        typename B::F lo, hi;
    };
    struct I
    {
        typename B::I lo, hi;
    };
    static constexpr int width = 2 * B::width;
    static constexpr int allLanes = (B::allLanes << B::width) | B::allLanes;

    static F set(float x) noexcept { return {B::set(x), B::set(x)}; }
    static F zero() noexcept { return {B::zero(), B::zero()}; }
    static F load(const float* p) noexcept { return {B::load(p), B::load(p + B::width)}; }
    static void store(float* p, F x) noexcept { B::store(p, x.lo), B::store(p + B::width, x.hi); }

    static F add(F a, F b) noexcept { return {B::add(a.lo, b.lo), B::add(a.hi, b.hi)}; }
    static F sub(F a, F b) noexcept { return {B::sub(a.lo, b.lo), B::sub(a.hi, b.hi)}; }
    static F mul(F a, F b) noexcept { return {B::mul(a.lo, b.lo), B::mul(a.hi, b.hi)}; }
    static F div(F a, F b) noexcept { return {B::div(a.lo, b.lo), B::div(a.hi, b.hi)}; }
    static F min(F a, F b) noexcept { return {B::min(a.lo, b.lo), B::min(a.hi, b.hi)}; }
    static F max(F a, F b) noexcept { return {B::max(a.lo, b.lo), B::max(a.hi, b.hi)}; }
    static F bitAnd(F a, F b) noexcept { return {B::bitAnd(a.lo, b.lo), B::bitAnd(a.hi, b.hi)}; }
    static F bitAndNot(F a, F b) noexcept { return {B::bitAndNot(a.lo, b.lo), B::bitAndNot(a.hi, b.hi)}; }
    static F bitOr(F a, F b) noexcept { return {B::bitOr(a.lo, b.lo), B::bitOr(a.hi, b.hi)}; }
    static F less(F a, F b) noexcept { return {B::less(a.lo, b.lo), B::less(a.hi, b.hi)}; }
    static F greaterEqual(F a, F b) noexcept
    {
        return {B::greaterEqual(a.lo, b.lo), B::greaterEqual(a.hi, b.hi)};
    }
    static F notEqual(F a, F b) noexcept { return {B::notEqual(a.lo, b.lo), B::notEqual(a.hi, b.hi)}; }
    static int signMask(F m) noexcept { return B::signMask(m.lo) | B::signMask(m.hi) << B::width; }

    static I truncate(F x) noexcept { return {B::truncate(x.lo), B::truncate(x.hi)}; }
    static I roundToInt(F x) noexcept { return {B::roundToInt(x.lo), B::roundToInt(x.hi)}; }
    static F toFloat(I i) noexcept { return {B::toFloat(i.lo), B::toFloat(i.hi)}; }
    static I iset(std::int32_t x) noexcept { return {B::iset(x), B::iset(x)}; }
    static I ilanes() noexcept { return {B::ilanes(), B::iadd(B::ilanes(), B::iset(B::width))}; }
    static I iadd(I a, I b) noexcept { return {B::iadd(a.lo, b.lo), B::iadd(a.hi, b.hi)}; }
    static I isub(I a, I b) noexcept { return {B::isub(a.lo, b.lo), B::isub(a.hi, b.hi)}; }
    static I iequal(I a, I b) noexcept { return {B::iequal(a.lo, b.lo), B::iequal(a.hi, b.hi)}; }
    static I ishiftLeft23(I a) noexcept { return {B::ishiftLeft23(a.lo), B::ishiftLeft23(a.hi)}; }
    static F asFloat(I x) noexcept { return {B::asFloat(x.lo), B::asFloat(x.hi)}; }
    static void istore(std::int32_t* p, I x) noexcept { B::istore(p, x.lo), B::istore(p + B::width, x.hi); }
    static std::int32_t ifirst(I x) noexcept { return B::ifirst(x.lo); }

    static void taps(const float* base, I index, F& a, F& b, F& c, F& d) noexcept
    {
        B::taps(base, index.lo, a.lo, b.lo, c.lo, d.lo);
        B::taps(base, index.hi, a.hi, b.hi, c.hi, d.hi);
    }
};

// ---------------------------------------------------------------------------------------------
// Arithmetic

template <typename W>
struct VectorMath
{
    using F = typename W::F;
    using I = typename W::I;

    static F select(F mask, F a, F b) noexcept { return W::bitOr(W::bitAnd(mask, a), W::bitAndNot(mask, b)); }
    static F absolute(F x) noexcept { return W::bitAndNot(W::set(-0.0f), x); }
    static F negate(F x) noexcept { return W::sub(W::zero(), x); }

    // sin(x) for |x| <= pi / 2 by its Taylor series to x^13: error below 1e-8 plus rounding.
    static F sinQuarter(F x) noexcept
    {
        const F x2 = W::mul(x, x);
        F p = W::set(1.0f / 6227020800.0f);
        p = W::sub(W::set(1.0f / 39916800.0f), W::mul(x2, p));
        p = W::sub(W::set(1.0f / 362880.0f), W::mul(x2, p));
        p = W::sub(W::set(1.0f / 5040.0f), W::mul(x2, p));
        p = W::sub(W::set(1.0f / 120.0f), W::mul(x2, p));
        p = W::sub(W::set(1.0f / 6.0f), W::mul(x2, p));
        p = W::sub(W::set(1.0f), W::mul(x2, p));
        return W::mul(x, p);
    }

    // sin(2 pi u) for |u| < 2^22, counted in turns: whole turns come off exactly, the rest is
    // folded into a quarter turn and taken by its Taylor series to the 11th power (error below
    // 6e-8 plus rounding).
    static F sineOfTurns(F u) noexcept
    {
        F r = W::sub(u, W::toFloat(W::roundToInt(u)));
        const F sign = W::bitAnd(W::set(-0.0f), r);
        // sin(2 pi r) = sin(2 pi (1/2 - r)) above a quarter turn, likewise below minus one.
        r = select(W::less(W::set(0.25f), absolute(r)), W::sub(W::bitOr(W::set(0.5f), sign), r), r);
        const F r2 = W::mul(r, r);
        F p = W::set(-15.0946425768834f);
        p = W::add(W::mul(p, r2), W::set(42.0586939448675f));
        p = W::add(W::mul(p, r2), W::set(-76.7058597530613f));
        p = W::add(W::mul(p, r2), W::set(81.6052492760750f));
        p = W::add(W::mul(p, r2), W::set(-41.3417022403997f));
        p = W::add(W::mul(p, r2), W::set(6.28318530717959f));
        return W::mul(p, r);
    }

    // 2^n as a float, for integer n in the normal range.
    static F powerOfTwo(I n) noexcept { return W::asFloat(W::ishiftLeft23(W::iadd(n, W::iset(127)))); }

    // e^x for |x| <= 80: 2^n e^r with |r| <= ln2 / 2 and a degree-7 series for e^r.
    static F exponential(F x) noexcept
    {
        const I n = W::roundToInt(W::mul(x, W::set(1.44269504088896341f)));
        const F nf = W::toFloat(n);
        F r = W::sub(x, W::mul(nf, W::set(0.693359375f)));
        r = W::sub(r, W::mul(nf, W::set(-2.12194440e-4f)));
        F p = W::set(1.0f / 5040.0f);
        p = W::add(W::mul(p, r), W::set(1.0f / 720.0f));
        p = W::add(W::mul(p, r), W::set(1.0f / 120.0f));
        p = W::add(W::mul(p, r), W::set(1.0f / 24.0f));
        p = W::add(W::mul(p, r), W::set(1.0f / 6.0f));
        p = W::add(W::mul(p, r), W::set(0.5f));
        p = W::add(W::mul(p, r), W::set(1.0f));
        p = W::add(W::mul(p, r), W::set(1.0f));
        return W::mul(p, powerOfTwo(n));
    }

    // 2^x for |x| <= 100: 2^n 2^r with |r| <= 1/2 (exact) and a degree-9 series for 2^r, which
    // is exactly 1 at x = 0.
    static F exp2(F x) noexcept
    {
        const F limit = W::set(100.0f);
        x = W::max(W::min(x, limit), negate(limit));
        const I n = W::roundToInt(x);
        const F r = W::sub(x, W::toFloat(n));
        F p = W::set(1.01780860092396997e-7f);
        p = W::add(W::mul(p, r), W::set(1.32154867901443094e-6f));
        p = W::add(W::mul(p, r), W::set(1.52527338040598403e-5f));
        p = W::add(W::mul(p, r), W::set(1.54035303933816100e-4f));
        p = W::add(W::mul(p, r), W::set(1.33335581464284434e-3f));
        p = W::add(W::mul(p, r), W::set(9.61812910762847716e-3f));
        p = W::add(W::mul(p, r), W::set(5.55041086648215800e-2f));
        p = W::add(W::mul(p, r), W::set(2.40226506959100712e-1f));
        p = W::add(W::mul(p, r), W::set(6.93147180559945309e-1f));
        p = W::add(W::mul(p, r), W::set(1.0f));
        return W::mul(p, powerOfTwo(n));
    }

    // tanh(x) as a rational function of x (numerator of degree 13, denominator 6) where single
    // precision does not yet round it to +-1; beyond that +-1, as the library gives.
    static F hyperbolicTangent(F x) noexcept
    {
        const F limit = W::set(7.90531110763549805f);
        const F c = W::max(W::min(x, limit), negate(limit));
        const F c2 = W::mul(c, c);
        F p = W::set(-2.76076847742355e-16f);
        p = W::add(W::mul(p, c2), W::set(2.00018790482477e-13f));
        p = W::add(W::mul(p, c2), W::set(-8.60467152213735e-11f));
        p = W::add(W::mul(p, c2), W::set(5.12229709037114e-08f));
        p = W::add(W::mul(p, c2), W::set(1.48572235717979e-05f));
        p = W::add(W::mul(p, c2), W::set(6.37261928875436e-04f));
        p = W::add(W::mul(p, c2), W::set(4.89352455891786e-03f));
        p = W::mul(p, c);
        F q = W::set(1.19825839466702e-06f);
        q = W::add(W::mul(q, c2), W::set(1.18534705686654e-04f));
        q = W::add(W::mul(q, c2), W::set(2.26843463243900e-03f));
        q = W::add(W::mul(q, c2), W::set(4.89352518554385e-03f));
        // Near zero tanh(x) is x to within rounding.
        return select(W::less(absolute(x), W::set(0.0004f)), x, W::div(p, q));
    }

    // The Hann window (1 - cos(2 pi phase)) / 2, from the same rounded angle 6.2831855 x phase the
    // plain expression uses, with cos(angle) = -sin(pi / 2 - |angle - pi|): the two differ by
    // little more than the rounding of the cosine.
    static F hannWindow(F phase) noexcept
    {
        const F angle = W::mul(phase, W::set(6.2831855f));
        const F shifted = W::sub(W::sub(angle, W::set(3.140625f)), W::set(9.67653589793e-4f));
        const F quarter =
            W::add(W::sub(W::set(1.5707963705062866f), absolute(shifted)), W::set(-4.37113900018624e-8f));
        return W::mul(W::add(W::set(1.0f), sinQuarter(quarter)), W::set(0.5f));
    }

    // Runs body(offset, lanesInUse) over count elements, one vector at a time; the last vector may
    // be partly used.
    template <typename Body>
    static void forEachVector(int count, Body&& body) noexcept
    {
        for (int offset = 0; offset < count; offset += W::width)
            body(offset, count - offset < W::width ? count - offset : W::width);
    }

    // Loads up to width floats; lanes past `used` read as fill.
    static F loadPart(const float* p, int used, float fill = 0.0f) noexcept
    {
        if (used == W::width)
            return W::load(p);
        alignas(64) float lanes[W::width];
        for (int i = 0; i < W::width; ++i)
            lanes[i] = i < used ? p[i] : fill;
        return W::load(lanes);
    }

    static void storePart(float* p, F x, int used) noexcept
    {
        if (used == W::width)
        {
            W::store(p, x);
            return;
        }
        alignas(64) float lanes[W::width];
        W::store(lanes, x);
        for (int i = 0; i < used; ++i)
            p[i] = lanes[i];
    }
};

// tan(x) in double precision for 0 <= x < pi / 2, with the rational approximation and the
// three-part pi / 4 of the Cephes library: within a few parts in 1e16, so rounding the result
// to single precision almost always gives what rounding the library's tan gives.
inline V::D tangent(V::D x) noexcept
{
    const V::D quarterPi = V::dset(7.85398163397448309616e-1);
    // Above pi / 4, tan(x) = -1 / tan(x - pi / 2).
    const V::D upper = V::dless(quarterPi, x);
    const V::D y = V::dselect(upper, V::dset(2.0), V::dset(0.0));
    V::D z = V::dsub(x, V::dmul(y, V::dset(7.853981554508209228515625e-1)));
    z = V::dsub(z, V::dmul(y, V::dset(7.94662735614792836714e-9)));
    z = V::dsub(z, V::dmul(y, V::dset(3.06161699786838294307e-17)));
    const V::D zz = V::dmul(z, z);
    V::D p = V::dset(-1.30936939181383777646e4);
    p = V::dadd(V::dmul(p, zz), V::dset(1.15351664838587416140e6));
    p = V::dadd(V::dmul(p, zz), V::dset(-1.79565251976484877988e7));
    V::D q = V::dadd(zz, V::dset(1.36812963470692954678e4));
    q = V::dadd(V::dmul(q, zz), V::dset(-1.32089234440210967447e6));
    q = V::dadd(V::dmul(q, zz), V::dset(2.50083801823357915839e7));
    q = V::dadd(V::dmul(q, zz), V::dset(-5.38695755929454629881e7));
    const V::D t = V::dadd(z, V::dmul(z, V::ddiv(V::dmul(zz, p), q)));
    return V::dselect(upper, V::ddiv(V::dset(-1.0), t), t);
}

// ---------------------------------------------------------------------------------------------
// Grain rendering

using G = Twice<V>;
using GM = VectorMath<G>;

// Wraps read positions into the ring as the plain engine does: fmod, then + length when
// negative. Within one ring length either side that is a subtraction or an addition (as exact
// as fmod); the rare others take fmod itself.
inline G::F wrapPositions(G::F pos, const float* unwrapped, int used, float ringLength) noexcept
{
    const G::F size = G::set(ringLength);
    G::F p = GM::select(G::greaterEqual(pos, size), G::sub(pos, size), pos);
    p = GM::select(G::less(p, G::zero()), G::add(p, size), p);
    const int outside = G::signMask(G::bitOr(G::greaterEqual(p, size), G::less(p, G::zero())));
    if (outside == 0)
        return p;
    alignas(64) float lanes[G::width];
    G::store(lanes, p);
    for (int lane = 0; lane < used; ++lane)
    {
        if (((outside >> lane) & 1) != 0)
        {
            const float q = __builtin_fmodf(unwrapped[lane], ringLength);
            lanes[lane] = q < 0.0f ? q + ringLength : q;
        }
    }
    return G::load(lanes);
}

// Replaces taps that read ring samples this block writes only after the sample being rendered
// by what those ring samples held before the block.
inline G::F tapsBeforeWrite(G::F taps, G::I index, int firstInVector, const GrainRenderJob& job) noexcept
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

inline void renderGrain(const GrainRenderJob& job) noexcept
{
    using F = G::F;
    using I = G::I;
    const float ringLength = (float) job.ringLength;
    const F amplitude = G::set(job.amplitude);

    GM::forEachVector(job.count, [&](int offset, int used) {
        const F phase = GM::loadPart(job.phase + offset, used);
        // Unused lanes read sample 0: always inside the ring.
        F position = GM::loadPart(job.position + offset, used);
        if (!job.insideRing)
            position = wrapPositions(position, job.position + offset, used, ringLength);

        const I index = G::truncate(position);
        const F t = G::sub(position, G::toFloat(index));

        // The four taps. Where the grain reads forwards at exactly one sample per sample, they
        // are four runs of neighbouring ring samples.
        F a, b, c, d;
        const std::int32_t first = G::ifirst(index);
        if (G::signMask(G::asFloat(G::iequal(index, G::iadd(G::iset(first), G::ilanes())))) == G::allLanes)
        {
            const float* base = job.ring + first;
            a = G::load(base - 1);
            b = G::load(base);
            c = G::load(base + 1);
            d = G::load(base + 2);
        }
        else
        {
            G::taps(job.ring, index, a, b, c, d);
        }
        if (job.overwritten != nullptr)
        {
            a = tapsBeforeWrite(a, G::isub(index, G::iset(1)), offset, job);
            b = tapsBeforeWrite(b, index, offset, job);
            c = tapsBeforeWrite(c, G::iadd(index, G::iset(1)), offset, job);
            d = tapsBeforeWrite(d, G::iadd(index, G::iset(2)), offset, job);
        }

        // Catmull-Rom, term for term as b + 0.5 t ((c - a) + t ((2a - 5b + 4c - d) + t (3 (b - c) + d - a))).
        const F cubic = G::sub(G::add(G::mul(G::set(3.0f), G::sub(b, c)), d), a);
        const F quadratic = G::sub(
            G::add(G::sub(G::mul(G::set(2.0f), a), G::mul(G::set(5.0f), b)), G::mul(G::set(4.0f), c)), d);
        F inner = G::add(quadratic, G::mul(t, cubic));
        inner = G::add(G::sub(c, a), G::mul(t, inner));
        const F interpolated = G::add(b, G::mul(G::mul(G::set(0.5f), t), inner));

        F s = G::mul(interpolated, GM::hannWindow(phase));

        if (job.driven)
        {
            const F gain = GM::loadPart(job.driveGain + offset, used);
            s = GM::select(G::notEqual(gain, G::zero()), GM::hyperbolicTangent(G::mul(gain, s)), s);
            if (job.folded)
            {
                // s - 0.15 sin(s x 2 pi x (drive - 0.5) x 4), counted in turns; a fold depth of 0
                // leaves s as it is.
                const F depth = GM::loadPart(job.foldDepth + offset, used);
                const F turns = G::mul(G::mul(s, depth), G::set(4.0f));
                s = G::sub(s, G::mul(G::set(0.15f), GM::sineOfTurns(turns)));
            }
        }

        float* sum = job.sum + offset;
        GM::storePart(sum, G::add(GM::loadPart(sum, used), G::mul(s, amplitude)), used);
    });
}

// ---------------------------------------------------------------------------------------------
// Block helpers, two vectors at a time where their arithmetic is long

using M = VectorMath<V>;

inline void lfoShape(int shape, const float* phase, float offset, const float* held, float* out,
                     int count) noexcept
{
    const G::F one = G::set(1.0f), half = G::set(0.5f), two = G::set(2.0f), four = G::set(4.0f);
    GM::forEachVector(count, [&](int i, int used) {
        // The cycle position: a phase plus an offset lies within [0, 2), where taking off a whole
        // cycle is exact; anything else takes floor, as x - floor(x) does.
        const G::F x = G::add(GM::loadPart(phase + i, used), G::set(offset));
        G::F f = G::sub(x, G::bitAnd(G::greaterEqual(x, one), one));
        if (G::signMask(G::bitOr(G::less(x, G::zero()), G::greaterEqual(x, two))) != 0)
        {
            alignas(32) float lanes[G::width];
            G::store(lanes, x);
            for (int k = 0; k < G::width; ++k)
                lanes[k] = lanes[k] - __builtin_floorf(lanes[k]);
            f = G::load(lanes);
        }

        G::F y;
        switch (shape)
        {
            // sin(f x 6.2831855) as sin(2 pi f): the two angles differ by less than 6e-7.
            case kShapeSine: y = GM::sineOfTurns(f); break;
            case kShapeSawUp: y = G::sub(G::mul(two, f), one); break;
            case kShapeSawDown: y = G::sub(one, G::mul(two, f)); break;
            case kShapeTri:
                y = GM::select(G::less(f, half), G::sub(G::mul(four, f), one),
                               G::sub(G::set(3.0f), G::mul(four, f)));
                break;
            case kShapeStep: y = GM::select(G::less(f, half), one, G::set(-1.0f)); break;
            case kShapeRand: y = GM::loadPart(held + i, used); break;
            default: y = G::zero(); break;
        }
        GM::storePart(out + i, y, used);
    });
}

inline void exp2Block(const float* x, float* out, int count) noexcept
{
    GM::forEachVector(count, [&](int offset, int used) {
        GM::storePart(out + offset, GM::exp2(GM::loadPart(x + offset, used)), used);
    });
}

inline void filterCoefficients(const float* cutoff, const float* resonance, int count, double sampleRate,
                               float* g, float* r2, float* h) noexcept
{
    const V::D scale = V::dset(3.14159265358979323846);
    const V::D rate = V::dset(sampleRate);
    const V::D one = V::dset(1.0);
    M::forEachVector(count, [&](int offset, int used) {
        // Unused lanes compute with harmless values.
        const V::F c = M::loadPart(cutoff + offset, used, 1000.0f);
        const V::F q = M::loadPart(resonance + offset, used, 1.0f);
        const V::F gain = V::fromDoubles(tangent(V::ddiv(V::dmul(scale, V::lowToDouble(c)), rate)),
                                         tangent(V::ddiv(V::dmul(scale, V::highToDouble(c)), rate)));
        const V::F damping =
            V::fromDoubles(V::ddiv(one, V::lowToDouble(q)), V::ddiv(one, V::highToDouble(q)));
        // 1 / (1 + R2 g + g g), the two products rounded to single precision first.
        const V::F rg = V::mul(damping, gain);
        const V::F gg = V::mul(gain, gain);
        const V::F normalise =
            V::fromDoubles(V::ddiv(one, V::dadd(V::dadd(one, V::lowToDouble(rg)), V::lowToDouble(gg))),
                           V::ddiv(one, V::dadd(V::dadd(one, V::highToDouble(rg)), V::highToDouble(gg))));
        M::storePart(g + offset, gain, used);
        M::storePart(r2 + offset, damping, used);
        M::storePart(h + offset, normalise, used);
    });
}

inline void driveGains(const float* drive, int count, float* gain, float* foldDepth) noexcept
{
    GM::forEachVector(count, [&](int offset, int used) {
        const G::F x = GM::loadPart(drive + offset, used);
        const G::F k =
            G::add(G::mul(G::sub(GM::exponential(G::mul(G::set(5.0f), x)), G::set(1.0f)), G::set(8.0f)),
                   G::set(1.0f));
        GM::storePart(gain + offset, G::bitAnd(G::less(G::set(0.01f), x), k), used);
        const G::F half = G::set(0.5f);
        GM::storePart(foldDepth + offset, G::bitAnd(G::less(half, x), G::sub(x, half)), used);
    });
}

inline void mixGains(const float* mix, int count, float* dry, float* wet, float* duckDepth) noexcept
{
    GM::forEachVector(count, [&](int offset, int used) {
        const G::F theta = G::mul(GM::loadPart(mix + offset, used), G::set(1.5707964f));
        const G::F s = GM::sinQuarter(theta);
        // cos = 1 - 2 sin^2(theta / 2): exactly 1 at a mix of 0.
        const G::F h = GM::sinQuarter(G::mul(theta, G::set(0.5f)));
        const G::F c = G::sub(G::set(1.0f), G::mul(G::set(2.0f), G::mul(h, h)));
        const G::F p = G::mul(G::add(c, c), s);
        GM::storePart(dry + offset, c, used);
        GM::storePart(wet + offset, s, used);
        GM::storePart(duckDepth + offset, G::mul(G::mul(p, G::set(0.8f)), p), used);
    });
}

inline void softLimitBlock(float* samples, int count) noexcept
{
    const G::F knee = G::set(0.7f);
    GM::forEachVector(count, [&](int offset, int used) {
        const G::F y = GM::loadPart(samples + offset, used);
        const G::F a = GM::absolute(y);
        const G::F over = G::less(knee, a);
        if (G::signMask(over) == 0)
            return;
        const G::F limited =
            G::add(knee, G::mul(G::set(0.3f), GM::hyperbolicTangent(G::div(G::sub(a, knee), G::set(0.3f)))));
        const G::F signedLimited = G::bitOr(limited, G::bitAnd(G::set(-0.0f), y));
        GM::storePart(samples + offset, GM::select(over, signedLimited, y), used);
    });
}

inline void stutterGate(float* samples, const float* phase, const float* offset, int count, float depth,
                        float attack, float release) noexcept
{
    using F = G::F;
    const F one = G::set(1.0f), half = G::set(0.5f), zero = G::zero();
    const F a = G::set(attack), r = G::set(release), d = G::set(depth);
    GM::forEachVector(count, [&](int i, int used) {
        F p = G::add(GM::loadPart(offset + i, used), GM::loadPart(phase + i, used));
        p = G::sub(p, G::bitAnd(G::greaterEqual(p, one), one));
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

inline void filterBank(FilterBankJob& job) noexcept
{
    constexpr int kLanes = 2 * FilterBankJob::kMaxBands;
    constexpr int kVectors = kLanes / V::width;
    constexpr int kBandsPerVector = V::width / 2;
    using F = V::F;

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

constexpr EngineKernels makeKernels(const char* name) noexcept
{
    return EngineKernels{name,       renderGrain, lfoShape,       exp2Block,   filterCoefficients,
                         driveGains, mixGains,    softLimitBlock, stutterGate, filterBank};
}
