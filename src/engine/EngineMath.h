#pragma once

#include <array>
#include <cmath>

namespace mw
{
inline constexpr int kDivisionCount = 8;

// Note lengths in beats, by division index ("1/1" to "1/16T"). Stored exactly as the
// product has always used them (0.6667, not two thirds), so renders stay identical.
inline constexpr std::array<float, kDivisionCount> kDivisionBeats{4.0f, 2.0f,    1.0f,  0.6667f,
                                                                  0.5f, 0.3333f, 0.25f, 0.1667f};

// Decibels to gain: exactly 0 at -100 dB and below, so the lowest settings truly mute.
inline float decibelsToGain(float dB) noexcept
{
    return dB > -100.0f ? std::pow(10.0f, 0.05f * dB) : 0.0f;
}
} // namespace mw
