/*
 * Wraps AVX2 intrinsics in the same static interface as simd::Sse2, with eight float or 32-bit
 * integer lanes, so one kernel template compiles for either width. The anonymous namespace gives
 * each including file its own copy of the struct.
 */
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
    // Aligned loads and stores need 32-byte aligned addresses; a misaligned pointer faults.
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
    // The ordered comparisons give false when either operand is NaN, as _mm_cmplt_ps and
    // _mm_cmpge_ps do, so both instruction sets produce the same masks.
    static F less(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static F greaterEqual(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    static int signMask(F m) noexcept { return _mm256_movemask_ps(m); }

    static I truncate(F x) noexcept { return _mm256_cvttps_epi32(x); }
    // Rounds in the current rounding mode, to nearest even by default: 2.5 becomes 2.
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

    // A scale of 4 bytes makes index count floats; each lane reads its own element.
    static F gather(const float* base, I index) noexcept { return _mm256_i32gather_ps(base, index, 4); }

    static float reduce(const F* accumulators) noexcept
    {
        // Adds the upper four lanes to the lower four, so lane k holds voices k and k + 4. That
        // equals Sse2 adding its two four-lane accumulators, and the pairwise sum below keeps the
        // same order.
        const __m128 b = _mm_add_ps(_mm256_castps256_ps128(accumulators[0]), _mm256_extractf128_ps(accumulators[0], 1));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, b);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
};
} // namespace
} // namespace mw::simd
