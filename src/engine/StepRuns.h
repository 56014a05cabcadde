#pragma once

#include "engine/EngineMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mw
{
// Repeated single-precision addition, x, x + s, (x + s) + s, ..., described in runs over which
// the step is constant, so that a whole run can be evaluated at once and still equal the
// sequential sums bit for bit.
//
// Why it works: the floats of one binade [2^e, 2^(e+1)) are the multiples of one spacing u.
// Rounding x + s to that grid gives x plus s rounded to a multiple of u, the same multiple every
// time, as long as the exact sum stays inside the binade and s does not lie exactly half way
// between two multiples (there the rounding to even depends on x). Window phases, read
// positions and LFO phases all advance this way, and their rounding decides when grains end
// and what they read, so it has to be reproduced exactly.
struct StepRun
{
    int count;  // the first count values are x + k * step (k = 0 .. count - 1), exactly
    float step; // the rounded step; x + k * step is exact in single precision for those k
};

namespace detail
{
inline float floatOf(std::uint32_t bits) noexcept
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
} // namespace detail

// The run starting at x with step s, at most limit values long (limit >= 1). The value after
// the run is x + (count - 1) * step + s, to be computed by one ordinary addition.
inline StepRun stepRun(float x, float s, int limit) noexcept
{
    const std::uint32_t xBits = bitsOf(x) & 0x7FFFFFFFu;
    const std::uint32_t sBits = bitsOf(s) & 0x7FFFFFFFu;
    const int xExponent = (int) (xBits >> 23);
    const int sExponent = (int) (sBits >> 23);
    // Zero, tiny, infinite or not a number: one value at a time.
    if (limit <= 1 || xExponent < 32 || xExponent == 255 || sExponent == 255)
        return {1, s};

    // x = A u with A in [2^23, 2^24), u = 2^(xExponent - 150).
    const std::int64_t a = (std::int64_t)((xBits & 0x7FFFFFu) | 0x800000u);

    // The step in units of u, rounded to the nearest integer D.
    std::int64_t d = 0;
    if (sBits != 0)
    {
        const std::int64_t mantissa = sExponent == 0 ? (std::int64_t)(sBits & 0x7FFFFFu)
                                                     : (std::int64_t)((sBits & 0x7FFFFFu) | 0x800000u);
        const int shift = xExponent - (sExponent == 0 ? 1 : sExponent);
        if (shift <= 0)
        {
            if (shift < -8)
                return {1, s}; // a step of a whole binade or more
            d = mantissa << -shift;
        }
        else if (shift <= 40)
        {
            const std::int64_t rest = mantissa & ((std::int64_t(1) << shift) - 1);
            const std::int64_t half = std::int64_t(1) << (shift - 1);
            d = mantissa >> shift;
            if (rest == half)
                return {1, s}; // a tie: the rounding alternates with x
            if (rest > half)
                ++d;
        }
    }

    // A transition is certain to land on x + D u when that value lies strictly inside the binade
    // by at least one u, so the exact sum is within the binade too.
    constexpr std::int64_t lowest = (std::int64_t(1) << 23) + 1, highest = (std::int64_t(1) << 24) - 1;
    const bool growing = ((bitsOf(x) ^ bitsOf(s)) & 0x80000000u) == 0;
    std::int64_t transitions;
    if (d == 0)
        transitions = a >= lowest && a <= highest ? (std::int64_t) limit : 0;
    else if (growing)
        transitions = highest >= a ? (highest - a) / d : 0;
    else
        transitions = a >= lowest ? (a - lowest) / d : 0;

    const std::int64_t count =
        transitions + 1 < (std::int64_t) limit ? transitions + 1 : (std::int64_t) limit;
    // D u, u = 2^(xExponent - 150) a normal float (xExponent >= 32): one exact product instead of
    // ldexp, a library call per run.
    const float unit = detail::floatOf((std::uint32_t)(xExponent - 23) << 23);
    const float step = (float) (d < (std::int64_t(1) << 24) ? d : 0) * unit;
    return {(int) count, s < 0.0f ? -step : step};
}

// out[k] = x + k * step for k in [first, last), where every product and sum is exact (a run of
// stepRun); k converted to a float, which whole numbers below 2^24 keep exact. Independent
// iterations, which the compiler vectorises.
inline void fillRun(float x, float step, float* out, int first, int last) noexcept
{
    for (int k = first; k < last; ++k)
        out[k] = x + (float) k * step;
}

// Fills out[0 .. count) with the sequence x, x + s, ... and returns the value that follows it.
inline float fillSteps(float x, float s, float* out, int count) noexcept
{
    int done = 0;
    // While x is small against s the runs are a few values long (a window phase starting at 0
    // doubles its binade every run): plain additions are quicker there.
    while (done < count && std::abs(x) < 64.0f * std::abs(s))
    {
        out[done++] = x;
        x = x + s;
    }
    while (done < count)
    {
        const StepRun run = stepRun(x, s, count - done);
        out[done] = x;
        fillRun(x, run.step, out + done, 1, run.count);
        done += run.count;
        x = (x + (float) (run.count - 1) * run.step) + s;
    }
    return x;
}

// The sequence x, x + s, ... over samples [0, count) as runs (what fillSteps would write, bit
// for bit: its values are the sequential sums, which stepRun reproduces from any x). Returns the
// value that follows the sequence; runs receives at most count runs, their number in runCount.
// A run of one value carries the step -0, so that start + 0 * step is start itself, -0, infinite
// or not a number alike.
template <typename Run>
[[gnu::always_inline]] inline float describeSteps(float x, float s, int count, Run* runs,
                                                  int& runCount) noexcept
{
    int done = 0, n = 0;
    while (done < count)
    {
        const StepRun run = stepRun(x, s, count - done);
        runs[n++] = Run{done, done + run.count, x, run.count == 1 ? -0.0f : run.step};
        done += run.count;
        x = run.count == 1 ? x + s : (x + (float) (run.count - 1) * run.step) + s;
    }
    runCount = n;
    return x;
}

// A phase in [0, 1) advanced count times by s (> 0) and wrapped once whenever it reaches 1:
// x = x + s, then x - 1 when x >= 1. out[i] (where out is not null) receives the phase after the
// i-th advance; onWrap(i) is called for each advance i that wrapped. Returns the last phase.
template <typename OnWrap>
float advanceWrapping(float x, float s, int count, float* out, OnWrap&& onWrap) noexcept
{
    int i = 0;
    while (i < count)
    {
        // One ordinary step, which may wrap...
        x = x + s;
        if (x >= 1.0f)
        {
            x -= 1.0f;
            onWrap(i);
        }
        if (out != nullptr)
            out[i] = x;
        if (++i == count)
            break;

        // ...then a run within x's binade, which stays below 1.
        const StepRun run = stepRun(x, s, count - i + 1);
        const int further = run.count - 1;
        if (out != nullptr)
            fillRun(x, run.step, out + i - 1, 1, further + 1);
        x = x + (float) further * run.step;
        i += further;
    }
    return x;
}

// The value after count additions of s to x, without keeping the values in between.
inline float skipSteps(float x, float s, long count) noexcept
{
    while (count > 0)
    {
        const StepRun run = stepRun(x, s, count > 0x40000000 ? 0x40000000 : (int) count);
        x = (x + (float) (run.count - 1) * run.step) + s;
        count -= run.count;
    }
    return x;
}
} // namespace mw
