#pragma once

#include "reference/ReferenceCommon.h"

#include "engine/EngineTypes.h"

#include <array>
#include <cmath>

namespace juce
{
class Random;
}

namespace mwref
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

// Advances one modulation target by one sample and returns its value. A multiplier of 0 or
// less switches the target off: value 0, phase still, no random draw. The target's rate is
// capped at 100 Hz. The Rand shape draws a new held value each time the phase wraps.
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
ModulatedValues modulate(const BandSettings& s, const std::array<float, kEngineLfoTargets>& values,
                         float amount, float grainSizeMs) noexcept;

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
} // namespace mwref
