#pragma once

#include "engine/EngineTypes.h"

#include <array>
#include <cmath>

namespace juce
{
class Random;
}

namespace mw
{
enum LfoShapeIndex : int
{
    kShapeSine = 0,
    kShapeSawUp,
    kShapeSawDown,
    kShapeTri,
    kShapeStep,
    kShapeRand
};

// Value of an LFO shape at cycle position f in [0, 1). Rand returns the held value.
inline float lfoShapeValue(int shape, float f, float held) noexcept;

// Advances one modulation target's phase by one sample: the target's rate is capped at
// 100 Hz, and the Rand shape draws a new held value each time the phase wraps. Call only for
// a multiplier above 0 (a multiplier of 0 or less switches the target off: phase still, no
// random draw, value 0).
void advanceLfoPhase(float& phase, float& held, juce::Random& random, float rateHz, float multiplier,
                     float sampleRate) noexcept;

// x - floor(x), with the usual range (a phase plus an offset, [0, 2)) a comparison away.
inline float fractionalPart(float x) noexcept
{
    if (x >= 0.0f && x < 1.0f)
        return x;
    if (x >= 1.0f && x < 2.0f)
        return x - 1.0f;
    return x - std::floor(x);
}

// The target's value at its current phase, shifted by its phase offset.
inline float lfoTargetValue(float phase, float phaseOffset, int shape, float held) noexcept
{
    return lfoShapeValue(shape, fractionalPart(phase + phaseOffset), held);
}

// Advances one modulation target by one sample and returns its value (0 for a multiplier of
// 0 or less).
float advanceLfoTarget(float& phase, float& held, juce::Random& random, float rateHz, float multiplier,
                       float phaseOffset, int shape, float sampleRate) noexcept;

// The band's values after LFO modulation, each held within its parameter's range.
struct ModulatedValues
{
    float centre;
    float width;
    float mix;
    float pitch;
    float scatter;
    float gatePhase;
    float sizeMs;
    float density;
    float reverseProbability;
    float drive;
};

// values: the ten targets' current LFO values; amount: the band's LFO on/off fade;
// grainSizeMs: the synced or free grain size for the block.
ModulatedValues modulate(const BandSettings& s, const std::array<float, kEngineLfoTargets>& values, float amount,
                         float grainSizeMs) noexcept;

// One band's ten modulation targets over one block: advances the phases (drawing Rand values
// at each wrap) and gives the modulated values sample by sample. Work whose result cannot
// change is skipped: targets with a multiplier of 0 or less, target values whose depth is 0,
// everything while the LFO's contribution is 0, and the values themselves while no phase moves.
class LfoBlock
{
public:
    LfoBlock(const BandSettings& settings, float rateHz, float grainSizeMs, float sampleRate,
             std::array<float, kEngineLfoTargets>& phases, std::array<float, kEngineLfoTargets>& held,
             std::array<juce::Random, kEngineLfoTargets>& randoms) noexcept;

    // Advances one sample; amount is the band's LFO fade for this sample.
    const ModulatedValues& next(float amount) noexcept;

    // The values with no modulation at all.
    const ModulatedValues& unmodulated() const noexcept { return base; }

private:
    template <int Shape>
    void updateValues() noexcept;

    const BandSettings& s;
    const float rate, sizeMs, fs;
    std::array<float, kEngineLfoTargets>& phases;
    std::array<float, kEngineLfoTargets>& held;
    std::array<juce::Random, kEngineLfoTargets>& randoms;
    std::array<bool, kEngineLfoTargets> running{}, heard{};
    std::array<float, kEngineLfoTargets> increments{}; // phase advance per sample
    std::array<float, kEngineLfoTargets> values{};
    bool anyHeard = false, phasesMove = false;
    float lastAmount = -1.0f;
    ModulatedValues base{}, current{};
};

// Tempo-derived values of a block.
float lfoRateHz(const BandSettings& s, double bpm) noexcept;
float grainSizeForBlockMs(const BandSettings& s, double bpm) noexcept;

inline float lfoShapeValue(int shape, float f, float held) noexcept
{
    switch (shape)
    {
        case kShapeSine: return std::sin(f * 6.2831855f);
        case kShapeSawUp: return 2.0f * f - 1.0f;
        case kShapeSawDown: return 1.0f - 2.0f * f;
        case kShapeTri: return f < 0.5f ? 4.0f * f - 1.0f : 3.0f - 4.0f * f;
        case kShapeStep: return f < 0.5f ? 1.0f : -1.0f;
        case kShapeRand: return held;
        default: return 0.0f;
    }
}
} // namespace mw
