/*
 * Pairs two vectors of a base set B into one type with twice the lanes and the same interface.
 * Each operation applies B's operation to the low and high halves independently, so a kernel
 * written against the set interface runs unchanged at double width. Masks are pairs of B's masks,
 * and signMask joins them into one bit field, low lanes first. Part loads and stores use only the
 * low half when the used count fits in it; otherwise they move the low half whole and pass the
 * remainder to B.
 */
#pragma once

// Two vectors of a set (simd::Sse2, simd::Avx2, simd::Avx512) used as one of twice the width,
// with the same interface. The kernels with long chains of dependent arithmetic run on this:
// their chains then come in independent pairs, which the processor overlaps. Like the sets, it
// takes the internal linkage of the set it is made of.
#include <cstdint>

namespace mw
{
namespace simd
{
template <typename B>
struct Twice
{
    // Lanes 0 to B::width - 1 live in lo and the rest in hi; load and store keep that order in
    // memory, with hi at p + B::width.
    struct F
    {
        typename B::F lo, hi;

        // Lane by lane, as the sets' own vector types have them; a float operand stands for a
        // vector of it.
        friend F operator+(F a, F b) noexcept { return {a.lo + b.lo, a.hi + b.hi}; }
        friend F operator-(F a, F b) noexcept { return {a.lo - b.lo, a.hi - b.hi}; }
        friend F operator*(F a, F b) noexcept { return {a.lo * b.lo, a.hi * b.hi}; }
        friend F operator/(F a, F b) noexcept { return {a.lo / b.lo, a.hi / b.hi}; }
        // A float operand is broadcast into both halves with B::set before the vector operator, so
        // x + 1.0f adds 1 to every lane.
        friend F operator+(F a, float b) noexcept { return a + F{B::set(b), B::set(b)}; }
        friend F operator-(F a, float b) noexcept { return a - F{B::set(b), B::set(b)}; }
        friend F operator*(F a, float b) noexcept { return a * F{B::set(b), B::set(b)}; }
        friend F operator/(F a, float b) noexcept { return a / F{B::set(b), B::set(b)}; }
        friend F operator+(float a, F b) noexcept { return F{B::set(a), B::set(a)} + b; }
        friend F operator-(float a, F b) noexcept { return F{B::set(a), B::set(a)} - b; }
        friend F operator*(float a, F b) noexcept { return F{B::set(a), B::set(a)} * b; }
        friend F operator/(float a, F b) noexcept { return F{B::set(a), B::set(a)} / b; }
        F& operator+=(F b) noexcept { return *this = *this + b; }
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
    // signMask shifts the high half's bits up by B::width into a 32-bit value, so a pair of Avx512
    // vectors, at 32 lanes, is the widest that fits.
    static_assert(width <= 32, "signMask has one bit per lane");
    // For Sse2, 0xF shifted by 4 and ored with 0xF gives 0xFF: one bit for each of the eight
    // lanes.
    static constexpr std::uint32_t allLanes = (B::allLanes << B::width) | B::allLanes;
    static constexpr bool partsByMask = B::partsByMask;

    static F set(float x) noexcept { return {B::set(x), B::set(x)}; }
    static F zero() noexcept { return {B::zero(), B::zero()}; }
    static F load(const float* p) noexcept { return {B::load(p), B::load(p + B::width)}; }
    static void store(float* p, F x) noexcept { B::store(p, x.lo), B::store(p + B::width, x.hi); }
    // Only where B loads and stores parts itself (partsByMask).
    static F loadPart(const float* p, int used, float fill) noexcept
    {
        // With used at most B::width, the high half is all fill and reads no memory. For a pair of
        // Avx512 vectors with used 20, the low 16 lanes load whole, B masks in 4 more, and the
        // remaining 12 read as fill.
        if (used <= B::width)
            return {B::loadPart(p, used, fill), B::set(fill)};
        return {B::load(p), B::loadPart(p + B::width, used - B::width, fill)};
    }
    static void storePart(float* p, F x, int used) noexcept
    {
        // When used fits in the low half, the high half is not written at all, so nothing past the
        // run's end is stored.
        if (used <= B::width)
        {
            B::storePart(p, x.lo, used);
            return;
        }
        // Here used exceeds B::width, so the low half is full and takes a plain store.
        B::store(p, x.lo);
        B::storePart(p + B::width, x.hi, used - B::width);
    }

    static constexpr bool fused = B::fused;
    static F mulAdd(F a, F b, F c) noexcept
    {
        return {B::mulAdd(a.lo, b.lo, c.lo), B::mulAdd(a.hi, b.hi, c.hi)};
    }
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
        // The shift binds tighter than the or, so only the high half moves up. With Sse2, a high
        // mask of 0b0011 becomes bits 4 and 5.
        return B::signMask(m.lo) | B::signMask(m.hi) << B::width;
    }

    static I truncate(F x) noexcept { return {B::truncate(x.lo), B::truncate(x.hi)}; }
    static I roundToInt(F x) noexcept { return {B::roundToInt(x.lo), B::roundToInt(x.hi)}; }
    static F toFloat(I i) noexcept { return {B::toFloat(i.lo), B::toFloat(i.hi)}; }
    static I iset(std::int32_t x) noexcept { return {B::iset(x), B::iset(x)}; }
    // The high half's lane indices continue from B::width: for Sse2 the low half holds 0 to 3 and
    // the high half 4 to 7.
    static I ilanes() noexcept { return {B::ilanes(), B::iadd(B::ilanes(), B::iset(B::width))}; }
    static I iadd(I a, I b) noexcept { return {B::iadd(a.lo, b.lo), B::iadd(a.hi, b.hi)}; }
    static I isub(I a, I b) noexcept { return {B::isub(a.lo, b.lo), B::isub(a.hi, b.hi)}; }
    static Mask iequal(I a, I b) noexcept { return {B::iequal(a.lo, b.lo), B::iequal(a.hi, b.hi)}; }
    static I ishiftLeft23(I a) noexcept { return {B::ishiftLeft23(a.lo), B::ishiftLeft23(a.hi)}; }
    static F asFloat(I x) noexcept { return {B::asFloat(x.lo), B::asFloat(x.hi)}; }
    static void istore(std::int32_t* p, I x) noexcept { B::istore(p, x.lo), B::istore(p + B::width, x.hi); }
    // Lane 0 is in the low half, so the high half is ignored.
    static std::int32_t ifirst(I x) noexcept { return B::ifirst(x.lo); }

    static void taps(const float* base, int length, I index, F& a, F& b, F& c, F& d) noexcept
    {
        // Each half gathers the taps for its own indices, and both pass the same length to B.
        B::taps(base, length, index.lo, a.lo, b.lo, c.lo, d.lo);
        B::taps(base, length, index.hi, a.hi, b.hi, c.hi, d.hi);
    }
};
} // namespace simd
} // namespace mw
