#pragma once

#include <cmath>

namespace mw
{
// Zero-latency soft limiter: unchanged up to 0.7, then a tanh knee with slope 1 at 0.7
// approaching (never reaching) full scale.
inline float softLimit(float y) noexcept
{
    const float a = std::abs(y);
    if (a <= 0.7f)
        return y;
    const float limited = 0.7f + 0.3f * std::tanh((a - 0.7f) / 0.3f);
    return y < 0.0f ? -limited : limited;
}

// The ducked equal-power crossfade shared by the grain engine and the master stage: the dry
// part is pulled down by up to 0.8 x P squared in proportion to the loudness of the wet part.
inline float duckDepthForBlend(float p) noexcept
{
    return (p * 0.8f) * p;
}

// The dry gain for a ducking depth worked out beforehand (the grain engine keeps one per sample).
inline float duckedGainForDepth(float depth, float envelope) noexcept
{
    const float scaled = envelope * 1.5f;
    const float duck = scaled < 1.0f ? scaled : 1.0f;
    return 1.0f - depth * duck;
}

inline float duckedDryGain(float p, float envelope) noexcept
{
    return duckedGainForDepth(duckDepthForBlend(p), envelope);
}

// One-pole peak follower with separate attack and release coefficients.
inline float followEnvelope(float envelope, float level, float attackCoeff, float releaseCoeff) noexcept
{
    return envelope + (level - envelope) * (level > envelope ? attackCoeff : releaseCoeff);
}
// Dry and wet gains of the equal-power master crossfade.
struct BlendGains
{
    float dry; // cos(theta)
    float wet; // sin(theta)
    float p;   // dry x 2 x wet, the depth of the ducking
};

inline BlendGains blendGainsForMix(float mix) noexcept
{
    const float theta = mix * 1.5707964f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    return {c, s, c * 2.0f * s};
}
} // namespace mw
