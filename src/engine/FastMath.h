#pragma once

#include <emmintrin.h>

// Four-lane approximations of the functions the grain voices need, in SSE2 (present on every
// x86-64 processor). Each stays within about 2e-7 of the exact value over the range the
// voices use, which is far below the 1e-6 of full scale the engine allows itself.
namespace mw::fast
{
inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// sin(x) for |x| <= pi / 2, by its Taylor series to x^13 (error below 1e-8 plus rounding).
inline __m128 sinQuarter(__m128 x) noexcept
{
    const __m128 x2 = _mm_mul_ps(x, x);
    __m128 p = _mm_set1_ps(1.0f / 6227020800.0f);
    p = _mm_sub_ps(_mm_set1_ps(1.0f / 39916800.0f), _mm_mul_ps(x2, p));
    p = _mm_sub_ps(_mm_set1_ps(1.0f / 362880.0f), _mm_mul_ps(x2, p));
    p = _mm_sub_ps(_mm_set1_ps(1.0f / 5040.0f), _mm_mul_ps(x2, p));
    p = _mm_sub_ps(_mm_set1_ps(1.0f / 120.0f), _mm_mul_ps(x2, p));
    p = _mm_sub_ps(_mm_set1_ps(1.0f / 6.0f), _mm_mul_ps(x2, p));
    p = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x2, p));
    return _mm_mul_ps(x, p);
}

// sin(2 pi y) for any y of moderate size (|y| < 2^22).
inline __m128 sinTurns(__m128 y) noexcept
{
    // y minus the nearest integer: within [-0.5, 0.5].
    y = _mm_sub_ps(y, _mm_cvtepi32_ps(_mm_cvtps_epi32(y)));
    // Fold into [-0.25, 0.25], where the series converges fast: sin(2 pi y) = sin(pi - 2 pi y).
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 above = _mm_cmpgt_ps(y, quarter);
    const __m128 below = _mm_cmplt_ps(y, _mm_sub_ps(_mm_setzero_ps(), quarter));
    y = select(above, _mm_sub_ps(half, y), y);
    y = select(below, _mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), half), y), y);
    return sinQuarter(_mm_mul_ps(y, _mm_set1_ps(6.28318530717958647692f)));
}

// sin(x) for |x| < 2^22.
inline __m128 sin(__m128 x) noexcept
{
    return sinTurns(_mm_mul_ps(x, _mm_set1_ps(0.159154943091895335769f)));
}

// cos(x) for two doubles 0 <= x < 2 pi + 1, accurate to about 1e-16: the quadrant is taken
// out with a two-part pi / 2, then the series of cos and sin to the 14th and 15th power.
inline __m128d cosDouble(__m128d x) noexcept
{
    const __m128d quadrant = _mm_cvtepi32_pd(_mm_cvtpd_epi32(_mm_mul_pd(x, _mm_set1_pd(0.63661977236758134308))));
    __m128d r = _mm_sub_pd(x, _mm_mul_pd(quadrant, _mm_set1_pd(1.57079632679489655800)));
    r = _mm_sub_pd(r, _mm_mul_pd(quadrant, _mm_set1_pd(6.12323399573676603587e-17)));
    const __m128d r2 = _mm_mul_pd(r, r);

    __m128d c = _mm_set1_pd(1.0 / 87178291200.0);
    c = _mm_sub_pd(_mm_set1_pd(1.0 / 479001600.0), _mm_mul_pd(r2, c));
    c = _mm_sub_pd(_mm_set1_pd(1.0 / 3628800.0), _mm_mul_pd(r2, c));
    c = _mm_sub_pd(_mm_set1_pd(1.0 / 40320.0), _mm_mul_pd(r2, c));
    c = _mm_sub_pd(_mm_set1_pd(1.0 / 720.0), _mm_mul_pd(r2, c));
    c = _mm_sub_pd(_mm_set1_pd(1.0 / 24.0), _mm_mul_pd(r2, c));
    c = _mm_sub_pd(_mm_set1_pd(0.5), _mm_mul_pd(r2, c));
    c = _mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(r2, c));

    __m128d s = _mm_set1_pd(1.0 / 1307674368000.0);
    s = _mm_sub_pd(_mm_set1_pd(1.0 / 6227020800.0), _mm_mul_pd(r2, s));
    s = _mm_sub_pd(_mm_set1_pd(1.0 / 39916800.0), _mm_mul_pd(r2, s));
    s = _mm_sub_pd(_mm_set1_pd(1.0 / 362880.0), _mm_mul_pd(r2, s));
    s = _mm_sub_pd(_mm_set1_pd(1.0 / 5040.0), _mm_mul_pd(r2, s));
    s = _mm_sub_pd(_mm_set1_pd(1.0 / 120.0), _mm_mul_pd(r2, s));
    s = _mm_sub_pd(_mm_set1_pd(1.0 / 6.0), _mm_mul_pd(r2, s));
    s = _mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(r2, s));
    s = _mm_mul_pd(s, r);

    // Quadrant 0: cos r, 1: -sin r, 2: -cos r, 3: sin r (4 is 0 again).
    const __m128i q = _mm_cvtpd_epi32(quadrant);
    const __m128i odd = _mm_and_si128(q, _mm_set1_epi32(1));
    const __m128i negate = _mm_and_si128(_mm_add_epi32(q, _mm_set1_epi32(1)), _mm_set1_epi32(2));
    const __m128d useSine = _mm_castsi128_pd(_mm_shuffle_epi32(_mm_sub_epi32(_mm_setzero_si128(), odd), 0x50));
    const __m128d signBit =
        _mm_castsi128_pd(_mm_slli_epi64(_mm_shuffle_epi32(_mm_srli_epi32(negate, 1), 0x50), 63));
    const __m128d value = _mm_or_pd(_mm_and_pd(useSine, s), _mm_andnot_pd(useSine, c));
    return _mm_xor_pd(value, signBit);
}

// The Hann window (1 - cos(2 pi phase)) / 2, for phase in [0, 1], computed the way the plain
// single-precision expression rounds it: the argument 2 pi x phase in single precision, its
// cosine correctly rounded to single precision (through double precision), then 1 - c and the
// halving in single precision. Near the ends of a grain this rounding is coarse, and drive
// multiplies the grain by up to about 1200 before its tanh, so the window must round the
// same way, not just be accurate.
inline __m128 hannWindow(__m128 phase) noexcept
{
    const __m128 x = _mm_mul_ps(_mm_set1_ps(6.2831855f), phase);
    const __m128 cosLow = _mm_cvtpd_ps(cosDouble(_mm_cvtps_pd(x)));
    const __m128 cosHigh = _mm_cvtpd_ps(cosDouble(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
    const __m128 c = _mm_movelh_ps(cosLow, cosHigh);
    return _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), c), _mm_set1_ps(0.5f));
}

// e^x for |x| <= 80, by 2^n x e^r with |r| <= ln2 / 2 and a degree-7 series for e^r.
inline __m128 exp(__m128 x) noexcept
{
    const __m128 n = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f))));
    // r = x - n ln2, with ln2 split in two so the product stays exact.
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));
    __m128 p = _mm_set1_ps(1.0f / 5040.0f);
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 720.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 120.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 24.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f / 6.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(0.5f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f));
    const __m128i bits = _mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(p, _mm_castsi128_ps(bits));
}

// tanh(x) = 1 - 2 / (e^2x + 1). Beyond |x| = 9 single precision holds +-1 exactly.
inline __m128 tanh(__m128 x) noexcept
{
    const __m128 limit = _mm_set1_ps(9.0f);
    const __m128 clamped = _mm_max_ps(_mm_min_ps(x, limit), _mm_sub_ps(_mm_setzero_ps(), limit));
    const __m128 e = exp(_mm_add_ps(clamped, clamped));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 t = _mm_sub_ps(one, _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, one)));
    // Near zero the quotient form loses relative precision; tanh(x) is x there.
    const __m128 absX = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return select(_mm_cmplt_ps(absX, _mm_set1_ps(0.0004f)), x, t);
}

// Scalar entry points, for tests.
inline float lane0(__m128 v) noexcept
{
    return _mm_cvtss_f32(v);
}
inline float sinScalar(float x) noexcept { return lane0(sin(_mm_set1_ps(x))); }
inline float tanhScalar(float x) noexcept { return lane0(tanh(_mm_set1_ps(x))); }
inline float expScalar(float x) noexcept { return lane0(exp(_mm_set1_ps(x))); }
inline float hannScalar(float phase) noexcept { return lane0(hannWindow(_mm_set1_ps(phase))); }
} // namespace mw::fast
