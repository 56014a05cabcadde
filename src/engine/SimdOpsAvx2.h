#pragma once

// The AVX2 counterpart of simd::Sse2, eight lanes wide. Include only inside a region compiled
// for AVX2 (#pragma GCC target), and call only after a run-time check of the processor.
#include <cstdint>
#include <immintrin.h>

namespace mw::simd
{
namespace
{
struct Avx2
{
    using F = __m256;
    using I = __m256i;
    static constexpr int width = 8;

    static F set(float x) noexcept { return _mm256_set1_ps(x); }
    static F zero() noexcept { return _mm256_setzero_ps(); }
    static F load(const float* p) noexcept { return _mm256_load_ps(p); }
    static void store(float* p, F x) noexcept { _mm256_store_ps(p, x); }
    static F loadMask(const std::int32_t* p) noexcept { return _mm256_load_ps(reinterpret_cast<const float*>(p)); }
    static void storeMask(std::int32_t* p, F m) noexcept { _mm256_store_ps(reinterpret_cast<float*>(p), m); }

    static F add(F a, F b) noexcept { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) noexcept { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) noexcept { return _mm256_div_ps(a, b); }
    static F min(F a, F b) noexcept { return _mm256_min_ps(a, b); }
    static F max(F a, F b) noexcept { return _mm256_max_ps(a, b); }
    static F bitAnd(F a, F b) noexcept { return _mm256_and_ps(a, b); }
    static F bitAndNot(F a, F b) noexcept { return _mm256_andnot_ps(a, b); }
    static F bitOr(F a, F b) noexcept { return _mm256_or_ps(a, b); }
    static F less(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static F greaterEqual(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    static int signMask(F m) noexcept { return _mm256_movemask_ps(m); }

    static I truncate(F x) noexcept { return _mm256_cvttps_epi32(x); }
    static I roundToInt(F x) noexcept { return _mm256_cvtps_epi32(x); }
    static F toFloat(I i) noexcept { return _mm256_cvtepi32_ps(i); }
    static I iset(std::int32_t x) noexcept { return _mm256_set1_epi32(x); }
    static I iadd(I a, I b) noexcept { return _mm256_add_epi32(a, b); }
    static I isub(I a, I b) noexcept { return _mm256_sub_epi32(a, b); }
    static I iand(I a, I b) noexcept { return _mm256_and_si256(a, b); }
    static I igreater(I a, I b) noexcept { return _mm256_cmpgt_epi32(a, b); }
    static I ishiftLeft23(I a) noexcept { return _mm256_slli_epi32(a, 23); }
    static I asInt(F x) noexcept { return _mm256_castps_si256(x); }
    static F asFloat(I x) noexcept { return _mm256_castsi256_ps(x); }

    static F gather(const float* base, I index) noexcept { return _mm256_i32gather_ps(base, index, 4); }

    static F cosRounded(F x) noexcept
    {
        const __m128 low = _mm256_cvtpd_ps(cosDouble(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
        const __m128 high = _mm256_cvtpd_ps(cosDouble(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
        return _mm256_set_m128(high, low);
    }

    static float reduce(const F* accumulators) noexcept
    {
        const __m128 b = _mm_add_ps(_mm256_castps256_ps128(accumulators[0]), _mm256_extractf128_ps(accumulators[0], 1));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, b);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    static __m256d cosDouble(__m256d x) noexcept
    {
        const __m256d quadrant = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(0.63661977236758134308)),
                                                 _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(quadrant, _mm256_set1_pd(1.57079632679489655800)));
        r = _mm256_sub_pd(r, _mm256_mul_pd(quadrant, _mm256_set1_pd(6.12323399573676603587e-17)));
        const __m256d r2 = _mm256_mul_pd(r, r);

        __m256d c = _mm256_set1_pd(1.0 / 479001600.0);
        for (double k : {1.0 / 3628800.0, 1.0 / 40320.0, 1.0 / 720.0, 1.0 / 24.0, 0.5, 1.0})
            c = _mm256_sub_pd(_mm256_set1_pd(k), _mm256_mul_pd(r2, c));

        __m256d s = _mm256_set1_pd(1.0 / 39916800.0);
        for (double k : {1.0 / 362880.0, 1.0 / 5040.0, 1.0 / 120.0, 1.0 / 6.0, 1.0})
            s = _mm256_sub_pd(_mm256_set1_pd(k), _mm256_mul_pd(r2, s));
        s = _mm256_mul_pd(s, r);

        const __m256i q = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(quadrant));
        const __m256i odd = _mm256_and_si256(q, _mm256_set1_epi64x(1));
        const __m256i negate =
            _mm256_srli_epi64(_mm256_and_si256(_mm256_add_epi64(q, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(2)), 1);
        const __m256d useSine = _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_setzero_si256(), odd));
        const __m256d signBit = _mm256_castsi256_pd(_mm256_slli_epi64(negate, 63));
        const __m256d value = _mm256_or_pd(_mm256_and_pd(useSine, s), _mm256_andnot_pd(useSine, c));
        return _mm256_xor_pd(value, signBit);
    }
};
} // namespace
} // namespace mw::simd
