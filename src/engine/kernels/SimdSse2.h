#pragma once

// The vector operations the engine's kernels are written in, four lanes wide. SSE2 is the
// baseline every x86-64 processor has. Every operation is a plain IEEE operation (no fused
// multiply-add), so a wider instruction set with the same interface computes the same values.
// The arithmetic is the compiler's own operators on the vector types (+, -, *, /, lane by lane,
// the same instructions the intrinsics give); what has no operator, or whose operator means
// something else (integer lanes, comparisons, min and max), is a function here.
//
// Internal linkage on purpose: a kernel source file compiled for another instruction set must
// never hand the linker a copy of these functions that the baseline code could end up calling.
#include <cstdint>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace mw
{
namespace simd
{
namespace
{
struct Sse2
{
    using F = __m128;
    using I = __m128i;
    using D = __m128d;
    static constexpr int width = 4;
    static constexpr bool partsByMask = false;
    // Four lanes, for kernels whose lanes are four engines side by side.
    using Quad = Sse2;
    // Comparisons give a vector with every bit of a lane set where they hold.
    using Mask = F;

    static F set(float x) noexcept { return _mm_set1_ps(x); }
    static F zero() noexcept { return _mm_setzero_ps(); }
    static F load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static void store(float* p, F x) noexcept { _mm_storeu_ps(p, x); }

    // a < b ? a : b and a > b ? a : b, lane by lane: b where either is NaN. std::min(a, b) is
    // therefore min(b, a), and std::max(a, b) max(b, a) (see docs/engine.md, "Operand order").
    // a x b + c: two roundings here; the wider sets fuse them into one.
    static constexpr bool fused = false;
    static F mulAdd(F a, F b, F c) noexcept { return a * b + c; }
    static F min(F a, F b) noexcept { return _mm_min_ps(a, b); }
    static F max(F a, F b) noexcept { return _mm_max_ps(a, b); }
    static F bitAnd(F a, F b) noexcept { return _mm_and_ps(a, b); }
    static F bitAndNot(F a, F b) noexcept { return _mm_andnot_ps(a, b); } // ~a & b
    static F bitOr(F a, F b) noexcept { return _mm_or_ps(a, b); }
    static F select(F mask, F a, F b) noexcept
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
    static F less(F a, F b) noexcept { return _mm_cmplt_ps(a, b); }
    static F greaterEqual(F a, F b) noexcept { return _mm_cmpge_ps(a, b); }
    static F notEqual(F a, F b) noexcept { return _mm_cmpneq_ps(a, b); }
    // x where the mask holds, else 0.
    static F maskAnd(Mask m, F x) noexcept { return _mm_and_ps(m, x); }
    static Mask maskOr(Mask a, Mask b) noexcept { return _mm_or_ps(a, b); }
    static std::uint32_t signMask(Mask m) noexcept { return (std::uint32_t) _mm_movemask_ps(m); }
    static constexpr std::uint32_t allLanes = 0xFu;

    static I truncate(F x) noexcept { return _mm_cvttps_epi32(x); }
    static I roundToInt(F x) noexcept { return _mm_cvtps_epi32(x); }
    static F toFloat(I i) noexcept { return _mm_cvtepi32_ps(i); }
    static I iset(std::int32_t x) noexcept { return _mm_set1_epi32(x); }
    static I ilanes() noexcept { return _mm_setr_epi32(0, 1, 2, 3); }
    static I iadd(I a, I b) noexcept { return _mm_add_epi32(a, b); }
    static I isub(I a, I b) noexcept { return _mm_sub_epi32(a, b); }
    static Mask iequal(I a, I b) noexcept { return _mm_castsi128_ps(_mm_cmpeq_epi32(a, b)); }
    static I ishiftLeft23(I a) noexcept { return _mm_slli_epi32(a, 23); }
    static F asFloat(I x) noexcept { return _mm_castsi128_ps(x); }
    static void istore(std::int32_t* p, I x) noexcept { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
    static std::int32_t ifirst(I x) noexcept { return _mm_cvtsi128_si32(x); }

    // The first lane.
    static float first(F x) noexcept { return _mm_cvtss_f32(x); }
    // Rows to columns: lane k of a, b, c, d becomes a, b, c, d of the k-th vector.
    static void transpose(F& a, F& b, F& c, F& d) noexcept { _MM_TRANSPOSE4_PS(a, b, c, d); }

    // The four neighbouring ring samples base[i - 1 .. i + 2] of each lane's index i, as four
    // vectors: one load per lane and a transpose. base[-1 .. length + 2] are readable.
    static void taps(const float* base, int /*length*/, I index, F& a, F& b, F& c, F& d) noexcept
    {
        alignas(16) std::int32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
        a = _mm_loadu_ps(base + i[0] - 1);
        b = _mm_loadu_ps(base + i[1] - 1);
        c = _mm_loadu_ps(base + i[2] - 1);
        d = _mm_loadu_ps(base + i[3] - 1);
        _MM_TRANSPOSE4_PS(a, b, c, d);
    }

    // Double precision, half as many lanes: a float vector converts to two of these.
    static D dset(double x) noexcept { return _mm_set1_pd(x); }
    static D dless(D a, D b) noexcept { return _mm_cmplt_pd(a, b); }
    static D dselect(D mask, D a, D b) noexcept
    {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    }
    static D lowToDouble(F x) noexcept { return _mm_cvtps_pd(x); }
    static D highToDouble(F x) noexcept { return _mm_cvtps_pd(_mm_movehl_ps(x, x)); }
    static F fromDoubles(D low, D high) noexcept
    {
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    }
};
} // namespace
} // namespace simd
} // namespace mw
