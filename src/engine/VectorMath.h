#pragma once

// Arithmetic on the engine's vector types (simd::Sse2, simd::Avx2, simd::Avx512, or two of any
// of them used as one), written once for all of them. Everything here is a template on the vector type, whose
// instantiations take that type's internal linkage: code compiled for a wider instruction set
// never becomes a copy that the baseline code could end up calling. For the same reason it
// calls no library function that is not a builtin.
#include <cstdint>

namespace mw
{
namespace simd
{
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
    struct Mask
    {
        typename B::Mask lo, hi;
    };
    static constexpr int width = 2 * B::width;
    static_assert(width <= 32, "signMask has one bit per lane");
    static constexpr std::uint32_t allLanes = (B::allLanes << B::width) | B::allLanes;
    static constexpr bool partsByMask = B::partsByMask;

    static F set(float x) noexcept { return {B::set(x), B::set(x)}; }
    static F zero() noexcept { return {B::zero(), B::zero()}; }
    static F load(const float* p) noexcept { return {B::load(p), B::load(p + B::width)}; }
    static void store(float* p, F x) noexcept { B::store(p, x.lo), B::store(p + B::width, x.hi); }
    // Only where B loads and stores parts itself (partsByMask).
    static F loadPart(const float* p, int used, float fill) noexcept
    {
        if (used <= B::width)
            return {B::loadPart(p, used, fill), B::set(fill)};
        return {B::load(p), B::loadPart(p + B::width, used - B::width, fill)};
    }
    static void storePart(float* p, F x, int used) noexcept
    {
        if (used <= B::width)
        {
            B::storePart(p, x.lo, used);
            return;
        }
        B::store(p, x.lo);
        B::storePart(p + B::width, x.hi, used - B::width);
    }

    static F add(F a, F b) noexcept { return {B::add(a.lo, b.lo), B::add(a.hi, b.hi)}; }
    static F sub(F a, F b) noexcept { return {B::sub(a.lo, b.lo), B::sub(a.hi, b.hi)}; }
    static F mul(F a, F b) noexcept { return {B::mul(a.lo, b.lo), B::mul(a.hi, b.hi)}; }
    static F div(F a, F b) noexcept { return {B::div(a.lo, b.lo), B::div(a.hi, b.hi)}; }
    static F min(F a, F b) noexcept { return {B::min(a.lo, b.lo), B::min(a.hi, b.hi)}; }
    static F max(F a, F b) noexcept { return {B::max(a.lo, b.lo), B::max(a.hi, b.hi)}; }
    static F bitAnd(F a, F b) noexcept { return {B::bitAnd(a.lo, b.lo), B::bitAnd(a.hi, b.hi)}; }
    static F bitAndNot(F a, F b) noexcept { return {B::bitAndNot(a.lo, b.lo), B::bitAndNot(a.hi, b.hi)}; }
    static F bitOr(F a, F b) noexcept { return {B::bitOr(a.lo, b.lo), B::bitOr(a.hi, b.hi)}; }
    static F select(Mask mask, F a, F b) noexcept
    {
        return {B::select(mask.lo, a.lo, b.lo), B::select(mask.hi, a.hi, b.hi)};
    }
    static F maskAnd(Mask m, F x) noexcept { return {B::maskAnd(m.lo, x.lo), B::maskAnd(m.hi, x.hi)}; }
    static Mask maskOr(Mask a, Mask b) noexcept { return {B::maskOr(a.lo, b.lo), B::maskOr(a.hi, b.hi)}; }
    static Mask less(F a, F b) noexcept { return {B::less(a.lo, b.lo), B::less(a.hi, b.hi)}; }
    static Mask greaterEqual(F a, F b) noexcept
    {
        return {B::greaterEqual(a.lo, b.lo), B::greaterEqual(a.hi, b.hi)};
    }
    static Mask notEqual(F a, F b) noexcept { return {B::notEqual(a.lo, b.lo), B::notEqual(a.hi, b.hi)}; }
    static std::uint32_t signMask(Mask m) noexcept
    {
        return B::signMask(m.lo) | B::signMask(m.hi) << B::width;
    }

    static I truncate(F x) noexcept { return {B::truncate(x.lo), B::truncate(x.hi)}; }
    static I roundToInt(F x) noexcept { return {B::roundToInt(x.lo), B::roundToInt(x.hi)}; }
    static F toFloat(I i) noexcept { return {B::toFloat(i.lo), B::toFloat(i.hi)}; }
    static I iset(std::int32_t x) noexcept { return {B::iset(x), B::iset(x)}; }
    static I ilanes() noexcept { return {B::ilanes(), B::iadd(B::ilanes(), B::iset(B::width))}; }
    static I iadd(I a, I b) noexcept { return {B::iadd(a.lo, b.lo), B::iadd(a.hi, b.hi)}; }
    static I isub(I a, I b) noexcept { return {B::isub(a.lo, b.lo), B::isub(a.hi, b.hi)}; }
    static Mask iequal(I a, I b) noexcept { return {B::iequal(a.lo, b.lo), B::iequal(a.hi, b.hi)}; }
    static I ishiftLeft23(I a) noexcept { return {B::ishiftLeft23(a.lo), B::ishiftLeft23(a.hi)}; }
    static F asFloat(I x) noexcept { return {B::asFloat(x.lo), B::asFloat(x.hi)}; }
    static void istore(std::int32_t* p, I x) noexcept { B::istore(p, x.lo), B::istore(p + B::width, x.hi); }
    static std::int32_t ifirst(I x) noexcept { return B::ifirst(x.lo); }

    static void taps(const float* base, int length, I index, F& a, F& b, F& c, F& d) noexcept
    {
        B::taps(base, length, index.lo, a.lo, b.lo, c.lo, d.lo);
        B::taps(base, length, index.hi, a.hi, b.hi, c.hi, d.hi);
    }
};

template <typename W>
struct VectorMath
{
    using F = typename W::F;
    using I = typename W::I;
    using Mask = typename W::Mask;

    // mask ? a : b, lane by lane.
    static F select(Mask mask, F a, F b) noexcept { return W::select(mask, a, b); }
    static F absolute(F x) noexcept { return W::bitAndNot(W::set(-0.0f), x); }
    static F negate(F x) noexcept { return W::sub(W::zero(), x); }

    // sin(x) for |x| <= pi / 2: x times an even polynomial of degree 8, fitted to the sine with
    // the lowest greatest error (below 4e-9 plus rounding); exactly x near 0.
    static F sinQuarter(F x) noexcept
    {
        const F x2 = W::mul(x, x);
        F p = W::set(2.5871486286632717e-06f);
        p = W::add(W::mul(p, x2), W::set(-1.9799232541117817e-04f));
        p = W::add(W::mul(p, x2), W::set(8.3328727632761e-03f));
        p = W::add(W::mul(p, x2), W::set(-1.6666646301746368e-01f));
        p = W::add(W::mul(p, x2), W::set(1.0f));
        return W::mul(x, p);
    }

    // scale x sin(2 pi r) for |r| <= 1/4, counted in turns: r times an even polynomial of
    // degree 8 fitted for the lowest greatest error (below 4e-9 plus rounding). scale is a power
    // of two: scaling the coefficients scales every step exactly, so the result is the unscaled
    // one times scale, one multiplication fewer.
    static F sineOfQuarterTurn(F r, float scale) noexcept
    {
        const F r2 = W::mul(r, r);
        F p = W::set(scale * 39.486045837402344f);
        p = W::add(W::mul(p, r2), W::set(scale * -76.54338836669922f));
        p = W::add(W::mul(p, r2), W::set(scale * 81.60073852539062f));
        p = W::add(W::mul(p, r2), W::set(scale * -41.341651916503906f));
        p = W::add(W::mul(p, r2), W::set(scale * 6.283185005187988f));
        return W::mul(p, r);
    }

    // sin(2 pi u) for |u| < 2^22, counted in turns: whole turns come off exactly, the rest is
    // folded into a quarter turn.
    static F sineOfTurns(F u) noexcept
    {
        F r = W::sub(u, W::toFloat(W::roundToInt(u)));
        const F sign = W::bitAnd(W::set(-0.0f), r);
        // sin(2 pi r) = sin(2 pi (1/2 - r)) above a quarter turn, likewise below minus one.
        r = select(W::less(W::set(0.25f), absolute(r)), W::sub(W::bitOr(W::set(0.5f), sign), r), r);
        return sineOfQuarterTurn(r, 1.0f);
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

    // The Hann window (1 - cos(2 pi phase)) / 2 for phase in [0, 1], counted in turns:
    // -cos(2 pi p) = sin(2 pi r) with r = 1/4 - |p - 1/2|, a quarter turn at most.
    static F hannWindow(F phase) noexcept
    {
        const F r = W::sub(W::set(0.25f), absolute(W::sub(phase, W::set(0.5f))));
        return W::add(W::set(0.5f), sineOfQuarterTurn(r, 0.5f));
    }

    // Runs body(offset, lanesInUse) over count elements, one vector at a time; the last vector may
    // be partly used.
    template <typename Body>
    static void forEachVector(int count, Body&& body) noexcept
    {
        for (int offset = 0; offset < count; offset += W::width)
            body(offset, count - offset < W::width ? count - offset : W::width);
    }

    // Loads up to width floats; lanes past `used` read as fill. Nothing past p + used is read.
    static F loadPart(const float* p, int used, float fill = 0.0f) noexcept
    {
        if (used == W::width)
            return W::load(p);
        if constexpr (W::partsByMask)
        {
            return W::loadPart(p, used, fill);
        }
        else
        {
            alignas(64) float lanes[W::width];
            for (int i = 0; i < W::width; ++i)
                lanes[i] = i < used ? p[i] : fill;
            return W::load(lanes);
        }
    }

    static void storePart(float* p, F x, int used) noexcept
    {
        if (used == W::width)
        {
            W::store(p, x);
            return;
        }
        if constexpr (W::partsByMask)
        {
            W::storePart(p, x, used);
        }
        else
        {
            alignas(64) float lanes[W::width];
            W::store(lanes, x);
            for (int i = 0; i < used; ++i)
                p[i] = lanes[i];
        }
    }
};
} // namespace simd
} // namespace mw
