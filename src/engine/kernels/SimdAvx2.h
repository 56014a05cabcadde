#pragma once

// The AVX2 counterpart of simd::Sse2, eight lanes wide. Include only in a source file compiled
// for AVX2, and call its code only after a run-time check of the processor.
#include "engine/kernels/SimdSse2.h"

#include <cstdint>
#include <immintrin.h>

namespace mw
{
namespace simd
{
namespace
{
struct Avx2
{
    using F = __m256;
    using I = __m256i;
    using D = __m256d;
    static constexpr int width = 8;
    static constexpr bool partsByMask = false;
    using Mask = F; // as Sse2's
    // Four lanes, for kernels whose lanes are four engines side by side.
    using Quad = Sse2;

    static F set(float x) noexcept { return _mm256_set1_ps(x); }
    static F zero() noexcept { return _mm256_setzero_ps(); }
    static F load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void store(float* p, F x) noexcept { _mm256_storeu_ps(p, x); }

    // a x b + c rounded once (the processor check asks for FMA with AVX2).
    static constexpr bool fused = true;
    static F mulAdd(F a, F b, F c) noexcept { return _mm256_fmadd_ps(a, b, c); }
    static F min(F a, F b) noexcept { return _mm256_min_ps(a, b); }
    static F max(F a, F b) noexcept { return _mm256_max_ps(a, b); }
    static F bitAnd(F a, F b) noexcept { return _mm256_and_ps(a, b); }
    static F bitAndNot(F a, F b) noexcept { return _mm256_andnot_ps(a, b); }
    static F bitOr(F a, F b) noexcept { return _mm256_or_ps(a, b); }
    static F select(F mask, F a, F b) noexcept
    {
        return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
    }
    static F less(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static F greaterEqual(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static F notEqual(F a, F b) noexcept { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static F maskAnd(Mask m, F x) noexcept { return _mm256_and_ps(m, x); }
    static Mask maskOr(Mask a, Mask b) noexcept { return _mm256_or_ps(a, b); }
    static std::uint32_t signMask(Mask m) noexcept { return (std::uint32_t) _mm256_movemask_ps(m); }
    static constexpr std::uint32_t allLanes = 0xFFu;

    static I truncate(F x) noexcept { return _mm256_cvttps_epi32(x); }
    static I roundToInt(F x) noexcept { return _mm256_cvtps_epi32(x); }
    static F toFloat(I i) noexcept { return _mm256_cvtepi32_ps(i); }
    static I iset(std::int32_t x) noexcept { return _mm256_set1_epi32(x); }
    static I ilanes() noexcept { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static I iadd(I a, I b) noexcept { return _mm256_add_epi32(a, b); }
    static I isub(I a, I b) noexcept { return _mm256_sub_epi32(a, b); }
    static Mask iequal(I a, I b) noexcept { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)); }
    static I ishiftLeft23(I a) noexcept { return _mm256_slli_epi32(a, 23); }
    static F asFloat(I x) noexcept { return _mm256_castsi256_ps(x); }
    static void istore(std::int32_t* p, I x) noexcept
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
    }
    static std::int32_t ifirst(I x) noexcept { return _mm_cvtsi128_si32(_mm256_castsi256_si128(x)); }

    // The four neighbouring ring samples base[i - 1 .. i + 2] of each lane's index i, as four
    // vectors: one 128-bit load per lane and a transpose (far quicker than four gathers).
    static void taps(const float* base, int /*length*/, I index, F& a, F& b, F& c, F& d) noexcept
    {
        alignas(32) std::int32_t i[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(i), index);
        const auto pair = [&](int low, int high) {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + i[low] - 1)),
                                        _mm_loadu_ps(base + i[high] - 1), 1);
        };
        const F t0 = pair(0, 4), t1 = pair(1, 5), t2 = pair(2, 6), t3 = pair(3, 7);
        const F u0 = _mm256_unpacklo_ps(t0, t1), u1 = _mm256_unpackhi_ps(t0, t1);
        const F u2 = _mm256_unpacklo_ps(t2, t3), u3 = _mm256_unpackhi_ps(t2, t3);
        a = _mm256_shuffle_ps(u0, u2, 0x44);
        b = _mm256_shuffle_ps(u0, u2, 0xEE);
        c = _mm256_shuffle_ps(u1, u3, 0x44);
        d = _mm256_shuffle_ps(u1, u3, 0xEE);
    }

    static D dset(double x) noexcept { return _mm256_set1_pd(x); }
    static D dless(D a, D b) noexcept { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static D dselect(D mask, D a, D b) noexcept { return _mm256_blendv_pd(b, a, mask); }
    static D lowToDouble(F x) noexcept { return _mm256_cvtps_pd(_mm256_castps256_ps128(x)); }
    static D highToDouble(F x) noexcept { return _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)); }
    static F fromDoubles(D low, D high) noexcept
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
    }
};
} // namespace
} // namespace simd
} // namespace mw
