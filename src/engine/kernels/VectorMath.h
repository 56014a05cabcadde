#pragma once

// Arithmetic on the engine's vector types (simd::Sse2, simd::Avx2, simd::Avx512, or two of any
// of them used as one, simd::Twice), written once for all of them. Everything here is a template
// on the vector type, whose instantiations take that type's internal linkage: code compiled for a
// wider instruction set never becomes a copy that the baseline code could end up calling. For the
// same reason it calls no library function that is not a builtin.
#include <cstdint>

namespace mw
{
namespace simd
{
template <typename W>
struct VectorMath
{
    using F = typename W::F;
    using I = typename W::I;
    using Mask = typename W::Mask;

    // The polynomials' steps are p x x + c, each rounded once where the vector set fuses them
    // (AVX2, AVX-512) and twice where it does not (SSE2): the sets differ by that rounding alone,
    // within the approximations' bounds (docs/engine.md, "Kernels").

    // mask ? a : b, lane by lane.
    static F select(Mask mask, F a, F b) noexcept { return W::select(mask, a, b); }
    static F absolute(F x) noexcept { return W::bitAndNot(W::set(-0.0f), x); }
    static F negate(F x) noexcept { return W::zero() - x; }

    // sin(x) for |x| <= pi / 2: x times an even polynomial of degree 8, fitted to the sine with
    // the lowest greatest error (below 4e-9 plus rounding); exactly x near 0.
    static F sinQuarter(F x) noexcept
    {
        const F x2 = x * x;
        F p = W::set(2.5871486286632717e-06f);
        p = W::mulAdd(p, x2, W::set(-1.9799232541117817e-04f));
        p = W::mulAdd(p, x2, W::set(8.3328727632761e-03f));
        p = W::mulAdd(p, x2, W::set(-1.6666646301746368e-01f));
        p = W::mulAdd(p, x2, W::set(1.0f));
        return x * p;
    }

    // scale x sin(2 pi r) for |r| <= 1/4, counted in turns: r times an even polynomial of
    // degree 8 fitted for the lowest greatest error (below 4e-9 plus rounding). scale is a power
    // of two: scaling the coefficients scales every step exactly, so the result is the unscaled
    // one times scale, one multiplication fewer.
    static F sineOfQuarterTurn(F r, float scale) noexcept
    {
        const F r2 = r * r;
        F p = W::set(scale * 39.486045837402344f);
        p = W::mulAdd(p, r2, W::set(-scale * 76.54338836669922f));
        p = W::mulAdd(p, r2, W::set(scale * 81.60073852539062f));
        p = W::mulAdd(p, r2, W::set(-scale * 41.341651916503906f));
        p = W::mulAdd(p, r2, W::set(scale * 6.283185005187988f));
        return p * r;
    }

    // sin(2 pi u) for |u| < 2^22, counted in turns: whole turns come off exactly, the rest is
    // folded into a quarter turn.
    static F sineOfTurns(F u) noexcept
    {
        F r = u - W::toFloat(W::roundToInt(u));
        const F sign = W::bitAnd(W::set(-0.0f), r);
        // sin(2 pi r) = sin(2 pi (1/2 - r)) above a quarter turn, likewise below minus one.
        r = select(W::less(W::set(0.25f), absolute(r)), W::bitOr(W::set(0.5f), sign) - r, r);
        return sineOfQuarterTurn(r, 1.0f);
    }

    // 2^n as a float, for integer n in the normal range.
    static F powerOfTwo(I n) noexcept { return W::asFloat(W::ishiftLeft23(W::iadd(n, W::iset(127)))); }

    // e^x for |x| <= 80: 2^n e^r with |r| <= ln2 / 2 and a degree-7 series for e^r.
    static F exponential(F x) noexcept
    {
        const I n = W::roundToInt(x * 1.44269504088896341f);
        const F nf = W::toFloat(n);
        F r = x - nf * 0.693359375f;
        r = r - nf * -2.12194440e-4f;
        F p = W::set(1.0f / 5040.0f);
        p = W::mulAdd(p, r, W::set(1.0f / 720.0f));
        p = W::mulAdd(p, r, W::set(1.0f / 120.0f));
        p = W::mulAdd(p, r, W::set(1.0f / 24.0f));
        p = W::mulAdd(p, r, W::set(1.0f / 6.0f));
        p = W::mulAdd(p, r, W::set(0.5f));
        p = W::mulAdd(p, r, W::set(1.0f));
        p = W::mulAdd(p, r, W::set(1.0f));
        return p * powerOfTwo(n);
    }

    // 2^x for |x| <= 100: 2^n 2^r with |r| <= 1/2 (exact) and a degree-9 series for 2^r, which
    // is exactly 1 at x = 0.
    static F exp2(F x) noexcept
    {
        const F limit = W::set(100.0f);
        x = W::max(W::min(x, limit), negate(limit));
        const I n = W::roundToInt(x);
        const F r = x - W::toFloat(n);
        F p = W::set(1.01780860092396997e-7f);
        p = W::mulAdd(p, r, W::set(1.32154867901443094e-6f));
        p = W::mulAdd(p, r, W::set(1.52527338040598403e-5f));
        p = W::mulAdd(p, r, W::set(1.54035303933816100e-4f));
        p = W::mulAdd(p, r, W::set(1.33335581464284434e-3f));
        p = W::mulAdd(p, r, W::set(9.61812910762847716e-3f));
        p = W::mulAdd(p, r, W::set(5.55041086648215800e-2f));
        p = W::mulAdd(p, r, W::set(2.40226506959100712e-1f));
        p = W::mulAdd(p, r, W::set(6.93147180559945309e-1f));
        p = W::mulAdd(p, r, W::set(1.0f));
        return p * powerOfTwo(n);
    }

    // tanh(x) as a rational function of x (numerator of degree 13, denominator 6) where single
    // precision does not yet round it to +-1; beyond that +-1, as the library gives. Its steps are
    // never fused: the limiter's ceiling is exactly 1 that way, on every set.
    static F hyperbolicTangent(F x) noexcept
    {
        const F limit = W::set(7.90531110763549805f);
        const F c = W::max(W::min(x, limit), negate(limit));
        const F c2 = c * c;
        F p = W::set(-2.76076847742355e-16f);
        p = p * c2 + 2.00018790482477e-13f;
        p = p * c2 - 8.60467152213735e-11f;
        p = p * c2 + 5.12229709037114e-08f;
        p = p * c2 + 1.48572235717979e-05f;
        p = p * c2 + 6.37261928875436e-04f;
        p = p * c2 + 4.89352455891786e-03f;
        p = p * c;
        F q = W::set(1.19825839466702e-06f);
        q = q * c2 + 1.18534705686654e-04f;
        q = q * c2 + 2.26843463243900e-03f;
        q = q * c2 + 4.89352518554385e-03f;
        // Near zero tanh(x) is x to within rounding.
        return select(W::less(absolute(x), W::set(0.0004f)), x, p / q);
    }

    // The Hann window (1 - cos(2 pi phase)) / 2 for phase in [0, 1], counted in turns:
    // -cos(2 pi p) = sin(2 pi r) with r = 1/4 - |p - 1/2|, a quarter turn at most.
    static F hannWindow(F phase) noexcept
    {
        const F r = 0.25f - absolute(phase - 0.5f);
        return 0.5f + sineOfQuarterTurn(r, 0.5f);
    }

    // Runs body(offset, lanesInUse) over count elements, one vector at a time; the last vector may
    // be partly used.
    template <typename Body>
    static void forEachVector(int count, Body&& body) noexcept
    {
        for (int offset = 0; offset < count; offset += W::width)
            body(offset, count - offset < W::width ? count - offset : W::width);
    }

    // As forEachVector, with body inlined twice: for the whole vectors, where the lanes in use are
    // a constant and partial loads and stores come to plain ones, and for the last, partial
    // vector. For short bodies, where checking every load would cost as much as the arithmetic.
    template <typename Body>
    [[gnu::always_inline]] static void forEachVectorInlined(int count, Body&& body) noexcept
    {
        int offset = 0;
        for (; offset + W::width <= count; offset += W::width)
            body(offset, W::width);
        if (offset < count)
            body(offset, count - offset);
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
