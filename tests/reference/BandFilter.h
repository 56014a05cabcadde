#pragma once

#include "reference/ReferenceCommon.h"

#include <algorithm>

namespace mwref
{
// Limits x to [lo, hi]; lo when x is below lo, else the smaller of hi and x.
inline float limitTo(float x, float lo, float hi) noexcept
{
    return x < lo ? lo : std::min(hi, x);
}

// Quality factor of a band of the given width in percent: 100 % gives 0.5, 50 % gives 1,
// widths of 0.5 % and below give 100.
inline float bandQualityForWidth(float widthPercent) noexcept
{
    return limitTo(50.0f / widthPercent, 0.5f, 100.0f);
}

// Highest centre the band filter may use. The state-variable filter is unstable at or above
// half the sample rate; 20 kHz is safely below that only for rates above 40 kHz, so at
// lower rates the centre is held just below half the rate.
inline float maximumBandCentre(double sampleRate) noexcept
{
    return sampleRate > 40000.0 ? 20000.0f : 0.49f * (float) sampleRate;
}
} // namespace mwref
