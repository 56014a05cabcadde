#pragma once

#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"
#include "engine/LfoShapes.h"
#include "engine/ModulationTargets.h"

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

// The band's values after LFO modulation, one per target, each held within its parameter's range.
using ModulatedValues = PerTarget<float>;

// values: the ten targets' current LFO values; amount: the band's LFO on/off fade;
// grainSizeMs: the synced or free grain size for the block.
ModulatedValues modulate(const BandSettings& s, const PerTarget<float>& values, float amount,
                         float grainSizeMs) noexcept;

// A band's modulated values over a stretch of samples, one per sample.
struct ModulatedBlock
{
    using Samples = std::array<float, kEngineChunk>;

    // Each target's effective value.
    alignas(32) PerTarget<Samples> effective{};
    // False when centre and width stand still over the whole stretch.
    bool filterMoves = false;
    // True when every value stands still over the whole stretch (written at every sample, or at
    // the first only: LfoStretch::fillSteady).
    bool steady = false;

    // The LFO itself: the fade and each target's value, per sample. Values are filled only for
    // targets that are heard (a multiplier above 0 and a depth other than 0) and only when the
    // LFO moves at all.
    alignas(32) Samples amount{};
    alignas(32) PerTarget<Samples> values{};
    PerTarget<bool> valuesFilled{};
};

// What drives a band's LFO over one stretch of samples.
struct LfoStretch
{
    const BandSettings* settings = nullptr; // the band's values for the block
    float rateHz = 0.0f;                    // the band's LFO rate: 0 while its LFO is off
    float grainSizeMs = 80.0f;              // the block's synced or free grain size, which `siz` moves
    float sampleRate = 44100.0f;
    float fadeCoeff = 0.0f;      // the one-pole coefficient of the on/off fade
    const bool* lfoOn = nullptr; // the band's LFO switch as read at each sample: the fade's target
    int numSamples = 0;          // at most kEngineChunk
    // False: a stretch where every value stands still (ModulatedBlock::steady) gives them at the
    // first sample only, for readers that know.
    bool fillSteady = true;
};

// One band's LFO: ten targets, each with its own phase, held random value and generator, and
// the fade that follows the band's LFO switch.
class BandLfo
{
public:
    // Phases back to 0, a fresh held value per target, and the fade straight at the switch.
    void prepare(bool lfoOn) noexcept;

    void setSeeds(const PerTarget<juce::int64>& seeds) noexcept;

    // Advances the stretch's samples and gives the band's modulated values.
    void process(const LfoStretch& stretch, ModulatedBlock& out, const EngineKernels& kernels) noexcept;

    float getPhase(LfoTarget t) const noexcept { return phases[t]; }
    float getHeldValue(LfoTarget t) const noexcept { return held[t]; }
    float getAmount() const noexcept { return amount; }

private:
    // The targets after a stretch's advance: their values where they stand still, and whether
    // any is heard and any moves within the stretch.
    struct Targets
    {
        PerTarget<float> current{};
        bool anyHeard = false, anyMoving = false;
    };

    // True when the fade takes more than one value over the stretch.
    bool advanceFade(float amountCoeff, const bool* lfoOn, int numSamples, float* amounts) noexcept;
    Targets advanceTargets(const LfoStretch& stretch, bool silent, ModulatedBlock& out,
                           const EngineKernels& kernels) noexcept;

    PerTarget<float> phases{};
    PerTarget<float> held{};
    PerTarget<juce::Random> randoms{};
    float amount = 0.0f;

    // An LFO that is off and faded out moves nothing: its modulated values are a function of
    // the values below alone (its phases and held values stand still), so a stretch that finds
    // them as the last one left them takes the last values instead of working them out again.
    struct RestingInputs
    {
        PerTarget<float> parameters{}, depth{}, phase{}, multiplier{};
        int shape = 0;

        bool sameAs(const RestingInputs& o) const noexcept;
    };
    RestingInputs restingInputs;
    ModulatedValues resting{};
    bool restingKnown = false;
};

// Tempo-derived values of a block.
float lfoRateHz(const BandSettings& s, double bpm) noexcept;
float grainSizeForBlockMs(const BandSettings& s, double bpm) noexcept;
} // namespace mw
