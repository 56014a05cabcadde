#pragma once

// The AVX-512 counterpart of simd::Avx2, sixteen lanes wide (AVX-512 F and DQ; the source file is
// built for BW and VL too). Include only in a source file compiled for AVX-512, and call its
// code only after a run-time check of the processor.
//
// Comparisons give a mask register, one bit per lane, which the kernels only pass to select,
// maskAnd, maskOr and signMask: the narrower sets do the same with vectors of whole-lane masks.
// The lanes in use at the end of a run load and store through a mask register too, touching
// nothing past the run's end.
#include <cstdint>

// GCC 12 takes the vectors its own AVX-512 intrinsics leave undefined on purpose for
// uninitialised variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "engine/kernels/SimdAvx2.h"

namespace mw
{
namespace simd
{
namespace
{
struct Avx512
{
    using F = __m512;
    using I = __m512i;
    using D = __m512d;
    static constexpr int width = 16;
    static constexpr bool partsByMask = true;
    // Comparisons give a mask register, one bit per lane.
    using Mask = __mmask16;
    // Eight lanes, for the band filters: four bands of two channels make eight.
    using Half = Avx2;
    // Four lanes, for kernels whose lanes are four engines side by side.
    using Quad = Sse2;

    static F set(float x) noexcept { return _mm512_set1_ps(x); }
    static F zero() noexcept { return _mm512_setzero_ps(); }
    static F load(const float* p) noexcept { return _mm512_loadu_ps(p); }
    static void store(float* p, F x) noexcept { _mm512_storeu_ps(p, x); }
    static __mmask16 firstLanes(int used) noexcept { return (__mmask16) ((1u << used) - 1u); }
    // Lanes from `used` on (0 <= used <= 16) read as fill.
    static F loadPart(const float* p, int used, float fill) noexcept
    {
        return _mm512_mask_loadu_ps(_mm512_set1_ps(fill), firstLanes(used), p);
    }
    static void storePart(float* p, F x, int used) noexcept { _mm512_mask_storeu_ps(p, firstLanes(used), x); }

    // a x b + c rounded once.
    static constexpr bool fused = true;
    static F mulAdd(F a, F b, F c) noexcept { return _mm512_fmadd_ps(a, b, c); }
    static F min(F a, F b) noexcept { return _mm512_min_ps(a, b); }
    static F max(F a, F b) noexcept { return _mm512_max_ps(a, b); }
    static F bitAnd(F a, F b) noexcept { return _mm512_and_ps(a, b); }
    static F bitAndNot(F a, F b) noexcept { return _mm512_andnot_ps(a, b); } // ~a & b
    static F bitOr(F a, F b) noexcept { return _mm512_or_ps(a, b); }
    static F select(Mask m, F a, F b) noexcept { return _mm512_mask_blend_ps(m, b, a); }
    static F maskAnd(Mask m, F x) noexcept { return _mm512_maskz_mov_ps(m, x); }
    static Mask maskOr(Mask a, Mask b) noexcept { return (Mask) (a | b); }
    static Mask less(F a, F b) noexcept { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static Mask greaterEqual(F a, F b) noexcept { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static Mask notEqual(F a, F b) noexcept { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
    static std::uint32_t signMask(Mask m) noexcept { return m; }
    static constexpr std::uint32_t allLanes = 0xFFFFu;

    static I truncate(F x) noexcept { return _mm512_cvttps_epi32(x); }
    static I roundToInt(F x) noexcept { return _mm512_cvtps_epi32(x); }
    static F toFloat(I i) noexcept { return _mm512_cvtepi32_ps(i); }
    static I iset(std::int32_t x) noexcept { return _mm512_set1_epi32(x); }
    static I ilanes() noexcept
    {
        return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    static I iadd(I a, I b) noexcept { return _mm512_add_epi32(a, b); }
    static I isub(I a, I b) noexcept { return _mm512_sub_epi32(a, b); }
    static Mask iequal(I a, I b) noexcept { return _mm512_cmpeq_epi32_mask(a, b); }
    static I ishiftLeft23(I a) noexcept { return _mm512_slli_epi32(a, 23); }
    static F asFloat(I x) noexcept { return _mm512_castsi512_ps(x); }
    static void istore(std::int32_t* p, I x) noexcept { _mm512_storeu_si512(p, x); }
    static std::int32_t ifirst(I x) noexcept { return _mm_cvtsi128_si32(_mm512_castsi512_si128(x)); }

    // The four neighbouring ring samples base[i - 1 .. i + 2] of each lane's index i
    // (base[-1 .. length + 2] are readable). A grain reads at most a few samples per sample, so
    // sixteen lanes' taps mostly lie within 32 neighbouring samples: two loads and a permutation
    // of them per tap. Otherwise as Avx2::taps: one 128-bit load per lane, four of them to a
    // vector (lanes k, k + 4, k + 8, k + 12 in its four 128-bit quarters), then the same
    // transpose inside each quarter.
    static void taps(const float* base, int length, I index, F& a, F& b, F& c, F& d) noexcept
    {
        const std::int32_t first = _mm_cvtsi128_si32(_mm512_castsi512_si128(index));
        const std::int32_t last = _mm_extract_epi32(_mm512_extracti32x4_epi32(index, 3), 3);
        const std::int32_t low = first < last ? first : last;
        const I offset = _mm512_sub_epi32(index, _mm512_set1_epi32(low));
        // Taps at offsets up to 28 + 3 from base + low - 1, which must stay readable.
        if (low >= 0 && low <= length - 28 && _mm512_cmpgt_epu32_mask(offset, _mm512_set1_epi32(28)) == 0)
        {
            const F near = _mm512_loadu_ps(base + low - 1), far = _mm512_loadu_ps(base + low + 15);
            a = _mm512_permutex2var_ps(near, offset, far);
            b = _mm512_permutex2var_ps(near, _mm512_add_epi32(offset, _mm512_set1_epi32(1)), far);
            c = _mm512_permutex2var_ps(near, _mm512_add_epi32(offset, _mm512_set1_epi32(2)), far);
            d = _mm512_permutex2var_ps(near, _mm512_add_epi32(offset, _mm512_set1_epi32(3)), far);
            return;
        }
        alignas(64) std::int32_t i[16];
        _mm512_store_si512(i, index);
        const auto quad = [&](int k) {
            F t = _mm512_castps128_ps512(_mm_loadu_ps(base + i[k] - 1));
            t = _mm512_insertf32x4(t, _mm_loadu_ps(base + i[k + 4] - 1), 1);
            t = _mm512_insertf32x4(t, _mm_loadu_ps(base + i[k + 8] - 1), 2);
            return _mm512_insertf32x4(t, _mm_loadu_ps(base + i[k + 12] - 1), 3);
        };
        const F t0 = quad(0), t1 = quad(1), t2 = quad(2), t3 = quad(3);
        const F u0 = _mm512_unpacklo_ps(t0, t1), u1 = _mm512_unpackhi_ps(t0, t1);
        const F u2 = _mm512_unpacklo_ps(t2, t3), u3 = _mm512_unpackhi_ps(t2, t3);
        a = _mm512_shuffle_ps(u0, u2, 0x44);
        b = _mm512_shuffle_ps(u0, u2, 0xEE);
        c = _mm512_shuffle_ps(u1, u3, 0x44);
        d = _mm512_shuffle_ps(u1, u3, 0xEE);
    }

    static D dset(double x) noexcept { return _mm512_set1_pd(x); }
    static D dless(D a, D b) noexcept
    {
        return _mm512_castsi512_pd(_mm512_movm_epi64(_mm512_cmp_pd_mask(a, b, _CMP_LT_OQ)));
    }
    static D dselect(D mask, D a, D b) noexcept
    {
        return _mm512_mask_blend_pd(_mm512_movepi64_mask(_mm512_castpd_si512(mask)), b, a);
    }
    static D lowToDouble(F x) noexcept { return _mm512_cvtps_pd(_mm512_castps512_ps256(x)); }
    static D highToDouble(F x) noexcept { return _mm512_cvtps_pd(_mm512_extractf32x8_ps(x, 1)); }
    static F fromDoubles(D low, D high) noexcept
    {
        return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)), _mm512_cvtpd_ps(high), 1);
    }
};
} // namespace
} // namespace simd
} // namespace mw
