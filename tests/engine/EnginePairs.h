#pragma once

// The optimised engines next to the plain reference kept in tests/reference, seeded and prepared
// alike, for the tests that hold one to the other.
#include "engine/GrainEngine.h"
#include "engine/MultibandEngine.h"
#include "reference/GrainEngine.h"
#include "reference/MultibandEngine.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace mw::testing
{
inline constexpr double kPairRate = 48000.0;

// Noise in [-0.5, 0.5) from a linear congruential generator: the same state gives the same
// sequence, so both engines can be fed alike.
inline float noiseSample(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return ((float) (state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f) * 0.5f;
}

// A grain engine and the reference's, prepared at 48 kHz with a band's wet envelope times
// (10 ms attack, 200 ms release).
struct GrainEnginePair
{
    explicit GrainEnginePair(std::uint32_t seed) : optimised(seed), reference(seed)
    {
        const float attack = 1.0f - std::exp(-1.0f / (48000.0f * 0.01f));
        const float release = 1.0f - std::exp(-1.0f / (48000.0f * 0.2f));
        optimised.prepare(kPairRate, attack, release);
        reference.prepare(kPairRate, attack, release);
    }

    mw::GrainEngine optimised;
    mwref::GrainEngine reference;
};

// The multiband engine and the reference's, seeded alike and prepared at 48 kHz in stereo for
// blocks of up to maxBlock samples, each publishing its band values to a display of its own.
struct MultibandEnginePair
{
    MultibandEnginePair(const mw::EngineParameterSource& params, std::uint32_t seed, int maxBlock)
    {
        optimised.setRandomSeed(seed);
        reference.setRandomSeed(seed);
        optimised.prepare(kPairRate, maxBlock, 2, params, displayA);
        reference.prepare(kPairRate, maxBlock, 2, params, displayB);
    }

    std::array<std::atomic<float>, mw::kEngineBands> centresA{}, widthsA{}, centresB{}, widthsB{};
    mw::BandDisplayValues displayA{centresA, widthsA}, displayB{centresB, widthsB};
    mw::MultibandEngine optimised;
    mwref::MultibandEngine reference;
};
} // namespace mw::testing
