#pragma once

#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"
#include "engine/LfoShapes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace mw
{
// x - floor(x), with the usual range (a phase plus an offset, [0, 2)) a comparison away.
inline float fractionalPart(float x) noexcept
{
    if (x >= 0.0f && x < 1.0f)
        return x;
    if (x >= 1.0f && x < 2.0f)
        return x - 1.0f;
    return x - std::floor(x);
}

// The phase advance of one target per sample: its rate (the band's rate times its multiplier)
// capped at 100 Hz.
inline float lfoPhaseIncrement(float rateHz, float multiplier, float sampleRate) noexcept
{
    return std::min(rateHz * multiplier, 100.0f) / sampleRate;
}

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
ModulatedValues modulate(const BandSettings& s, const PerTarget<float>& values, float amount,
                         float grainSizeMs) noexcept;

// A band's modulated values over a stretch of samples, one per sample.
struct ModulatedBlock
{
    using Samples = std::array<float, kEngineChunk>;

    alignas(32) Samples centre{};
    alignas(32) Samples width{};
    alignas(32) Samples mix{};
    alignas(32) Samples pitch{};
    alignas(32) Samples scatter{};
    alignas(32) Samples gatePhase{};
    alignas(32) Samples sizeMs{};
    alignas(32) Samples density{};
    alignas(32) Samples reverseProbability{};
    alignas(32) Samples drive{};
    // False when centre and width stand still over the whole stretch.
    bool filterMoves = false;
    // True when every value stands still over the whole stretch.
    bool steady = false;

    // The LFO itself: the fade and each target's value, per sample. Values are filled only for
    // targets that are heard (a multiplier above 0 and a depth other than 0) and only when the
    // LFO moves at all.
    alignas(32) Samples amount{};
    alignas(32) PerTarget<Samples> values{};
    PerTarget<bool> valuesFilled{};
};

// One band's LFO: ten targets, each with its own phase, held random value and generator, and
// the fade that follows the band's LFO switch.
class BandLfo
{
public:
    // Phases back to 0, a fresh held value per target, and the fade straight at the switch.
    void prepare(bool lfoOn) noexcept;

    void setSeeds(const PerTarget<juce::int64>& seeds) noexcept;

    // Advances numSamples (at most kEngineChunk) samples and gives the band's modulated values.
    // lfoOn[i] is the band's LFO switch as read at sample i (the target of the fade);
    // grainSizeMs is the synced or free grain size of the block.
    void process(const BandSettings& s, float rateHz, float grainSizeMs, float sampleRate, float amountCoeff,
                 const bool* lfoOn, int numSamples, ModulatedBlock& out,
                 const EngineKernels& kernels) noexcept;

    float getPhase(LfoTarget t) const noexcept { return phases[t]; }
    float getHeldValue(LfoTarget t) const noexcept { return held[t]; }
    float getAmount() const noexcept { return amount; }

private:
    void advanceFade(float amountCoeff, const bool* lfoOn, int numSamples, float* amounts) noexcept;

    PerTarget<float> phases{};
    PerTarget<float> held{};
    PerTarget<juce::Random> randoms{};
    float amount = 0.0f;
};

// Tempo-derived values of a block.
float lfoRateHz(const BandSettings& s, double bpm) noexcept;
float grainSizeForBlockMs(const BandSettings& s, double bpm) noexcept;
} // namespace mw
