#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace mw
{
inline constexpr int kDivisionCount = 8;

// Note lengths in beats, by division index ("1/1" to "1/16T"), as four-digit decimals (0.6667,
// not two thirds): the synced grain sizes, gate cycles and LFO rates of saved projects and
// presets are made of these values, and exact thirds would move them.
inline constexpr std::array<float, kDivisionCount> kDivisionBeats{4.0f, 2.0f,    1.0f,  0.6667f,
                                                                  0.5f, 0.3333f, 0.25f, 0.1667f};

// Decibels to gain: exactly 0 at -100 dB and below, so the lowest settings truly mute.
inline float decibelsToGain(float dB) noexcept
{
    return dB > -100.0f ? std::pow(10.0f, 0.05f * dB) : 0.0f;
}

// Limits x to [lo, hi]; lo when x is below lo, else the smaller of hi and x.
inline float limitTo(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : std::min(hi, x);
}

// A float's bit pattern.
inline std::uint32_t bitsOf(float x) noexcept
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// True when every sample is a finite number. Tests the exponent bits, which vectorises.
inline bool allFinite(const float* samples, int count) noexcept
{
    std::uint32_t infOrNan = 0;
    for (int i = 0; i < count; ++i)
        infOrNan |= (bitsOf(samples[i]) & 0x7F800000u) == 0x7F800000u ? 1u : 0u;
    return infOrNan == 0;
}
} // namespace mw
