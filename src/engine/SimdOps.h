#pragma once

#include <cstdint>
#include <emmintrin.h>

// The vector operations the grain voice kernel is written in. Sse2 is the baseline every x86-64
// processor has; a wider set with the same interface is used only after a run-time check.
// Every operation is a plain IEEE single-precision operation (no fused multiply-add), so all
// instruction sets compute the same values.
namespace mw::simd
{
struct Sse2
{
    using F = __m128;
    using I = __m128i;
    static constexpr int width = 4;

    static F set(float x) noexcept { return _mm_set1_ps(x); }
    static F zero() noexcept { return _mm_setzero_ps(); }
    static F load(const float* p) noexcept { return _mm_load_ps(p); }
    static void store(float* p, F x) noexcept { _mm_store_ps(p, x); }
    static F loadMask(const std::int32_t* p) noexcept { return _mm_load_ps(reinterpret_cast<const float*>(p)); }
    static void storeMask(std::int32_t* p, F m) noexcept { _mm_store_ps(reinterpret_cast<float*>(p), m); }

    static F add(F a, F b) noexcept { return _mm_add_ps(a, b); }
    static F sub(F a, F b) noexcept { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) noexcept { return _mm_mul_ps(a, b); }
    static F div(F a, F b) noexcept { return _mm_div_ps(a, b); }
    static F min(F a, F b) noexcept { return _mm_min_ps(a, b); }
    static F max(F a, F b) noexcept { return _mm_max_ps(a, b); }
    static F bitAnd(F a, F b) noexcept { return _mm_and_ps(a, b); }
    static F bitAndNot(F a, F b) noexcept { return _mm_andnot_ps(a, b); } // ~a & b
    static F bitOr(F a, F b) noexcept { return _mm_or_ps(a, b); }
    static F less(F a, F b) noexcept { return _mm_cmplt_ps(a, b); }
    static F greaterEqual(F a, F b) noexcept { return _mm_cmpge_ps(a, b); }
    static int signMask(F m) noexcept { return _mm_movemask_ps(m); }

    static I truncate(F x) noexcept { return _mm_cvttps_epi32(x); }
    static I roundToInt(F x) noexcept { return _mm_cvtps_epi32(x); }
    static F toFloat(I i) noexcept { return _mm_cvtepi32_ps(i); }
    static I iset(std::int32_t x) noexcept { return _mm_set1_epi32(x); }
    static I iadd(I a, I b) noexcept { return _mm_add_epi32(a, b); }
    static I isub(I a, I b) noexcept { return _mm_sub_epi32(a, b); }
    static I iand(I a, I b) noexcept { return _mm_and_si128(a, b); }
    static I igreater(I a, I b) noexcept { return _mm_cmpgt_epi32(a, b); }
    static I ishiftLeft23(I a) noexcept { return _mm_slli_epi32(a, 23); }
    static I asInt(F x) noexcept { return _mm_castps_si128(x); }
    static F asFloat(I x) noexcept { return _mm_castsi128_ps(x); }

    static F gather(const float* base, I index) noexcept
    {
        alignas(16) std::int32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
        return _mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
    }

    // The voices' sum: accumulators hold voices v and v + 8 added lane by lane (two of them
    // here, one wide one elsewhere); they are then reduced in one fixed order, so every
    // instruction set gives the same sum.
    static float reduce(const F* accumulators) noexcept
    {
        alignas(16) float b[4];
        _mm_store_ps(b, _mm_add_ps(accumulators[0], accumulators[1]));
        return (b[0] + b[1]) + (b[2] + b[3]);
    }
};
} // namespace mw::simd
