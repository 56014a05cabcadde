#include "engine/Lfo.h"

#include "engine/BandFilter.h"
#include "engine/EngineMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace mw
{
namespace
{
// fmod(x, 1) for x >= 0; exact, and for the gate phase's range ([0, 3)) a subtraction.
inline float wrapUnit(float x) noexcept
{
    if (x < 1.0f && x >= 0.0f)
        return x;
    if (x >= 1.0f && x < 2.0f)
        return x - 1.0f;
    if (x >= 2.0f && x < 3.0f)
        return x - 2.0f;
    return std::fmod(x, 1.0f);
}
} // namespace

namespace
{
// The rate of any target is capped at 100 Hz.
inline float phaseIncrement(float rateHz, float multiplier, float sampleRate) noexcept
{
    return std::min(rateHz * multiplier, 100.0f) / sampleRate;
}

inline void advanceBy(float& phase, float& held, juce::Random& random, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        held = 2.0f * random.nextFloat() - 1.0f;
    }
}
} // namespace

void advanceLfoPhase(float& phase, float& held, juce::Random& random, float rateHz, float multiplier,
                     float sampleRate) noexcept
{
    advanceBy(phase, held, random, phaseIncrement(rateHz, multiplier, sampleRate));
}

LfoBlock::LfoBlock(const BandSettings& settings, float rateHz, float grainSizeMs, float sampleRate,
                   std::array<float, kEngineLfoTargets>& targetPhases, std::array<float, kEngineLfoTargets>& heldValues,
                   std::array<juce::Random, kEngineLfoTargets>& generators) noexcept
    : s(settings), rate(rateHz), sizeMs(grainSizeMs), fs(sampleRate), phases(targetPhases), held(heldValues),
      randoms(generators)
{
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
    {
        running[k] = s.lfoMult[k] > 0.0f;
        increments[k] = phaseIncrement(rate, s.lfoMult[k], fs);
        // A depth of 0 multiplies the value away; the phase still runs and Rand still draws.
        heard[k] = running[k] && s.lfoDepth[k] != 0.0f;
        anyHeard = anyHeard || heard[k];
        if (heard[k])
            values[k] = lfoTargetValue(phases[k], s.lfoPhase[k], s.lfoShape, held[k]);
    }
    // At a rate of 0 no phase moves: every value stays as it is for the whole block.
    phasesMove = rate > 0.0f;
    base = modulate(s, values, 0.0f, sizeMs);
    current = base;
}

template <int Shape>
void LfoBlock::updateValues() noexcept
{
    // The shape is the same for every target: with it fixed, each value is a few operations.
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        if (heard[k])
            values[k] = lfoShapeValue(Shape, fractionalPart(phases[k] + s.lfoPhase[k]), held[k]);
}

const ModulatedValues& LfoBlock::next(float amount) noexcept
{
    if (phasesMove)
    {
        for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
            if (running[k])
                advanceBy(phases[k], held[k], randoms[k], increments[k]);

        switch (s.lfoShape)
        {
            case kShapeSine: updateValues<kShapeSine>(); break;
            case kShapeSawUp: updateValues<kShapeSawUp>(); break;
            case kShapeSawDown: updateValues<kShapeSawDown>(); break;
            case kShapeTri: updateValues<kShapeTri>(); break;
            case kShapeStep: updateValues<kShapeStep>(); break;
            case kShapeRand: updateValues<kShapeRand>(); break;
            default: updateValues<-1>(); break;
        }
    }

    if (!anyHeard || amount == 0.0f)
        current = base;
    else if (phasesMove || amount != lastAmount)
        current = modulate(s, values, amount, sizeMs);
    lastAmount = amount;
    return current;
}

float advanceLfoTarget(float& phase, float& held, juce::Random& random, float rateHz, float multiplier,
                       float phaseOffset, int shape, float sampleRate) noexcept
{
    if (multiplier <= 0.0f)
        return 0.0f;
    advanceLfoPhase(phase, held, random, rateHz, multiplier, sampleRate);
    return lfoTargetValue(phase, phaseOffset, shape, held);
}

ModulatedValues modulate(const BandSettings& s, const std::array<float, kEngineLfoTargets>& v, float amt,
                         float grainSizeMs) noexcept
{
    const auto& d = s.lfoDepth;
    ModulatedValues m;
    m.centre = limitTo(s.center * std::exp2(v[ctr] * d[ctr] * amt * 2.0f), 20.0f, 20000.0f);
    m.width = limitTo(v[wid] * d[wid] * amt * 50.0f + s.width, 0.1f, 100.0f);
    m.mix = limitTo(v[mix] * d[mix] * amt + s.mix, 0.0f, 1.0f);
    m.pitch = limitTo(((v[pit] * d[pit]) * 12.0f) * amt + s.pitch, -12.0f, 12.0f);
    m.scatter = limitTo(v[sct] * d[sct] * amt + s.scatter, 0.0f, 1.0f);
    m.gatePhase = wrapUnit(d[gph] * v[gph] * 0.5f * amt + s.gatePhase + 1.0f);
    m.sizeMs = limitTo((d[siz] * d[siz] * d[siz] * v[siz] * amt + 1.0f) * grainSizeMs, 1.0f, 10000.0f);
    m.density = limitTo((d[den] * v[den] * amt + 1.0f) * s.density, 0.5f, 500.0f);
    m.reverseProbability = limitTo(d[rev] * v[rev] * 100.0f * amt + s.reverseProbability, 0.0f, 100.0f);
    m.drive = limitTo(d[drv] * v[drv] * amt + s.drive, 0.0f, 1.0f);
    return m;
}

float lfoRateHz(const BandSettings& s, double bpm) noexcept
{
    if (!s.lfoOn)
        return 0.0f;
    if (s.lfoSync)
        return ((float) bpm / 60.0f) / kDivisionBeats[(size_t) std::clamp(s.lfoDiv, 0, kDivisionCount - 1)];
    return s.lfoRate;
}

float grainSizeForBlockMs(const BandSettings& s, double bpm) noexcept
{
    if (!s.grainSync)
        return s.grainSizeMs;
    return kDivisionBeats[(size_t) std::clamp(s.grainDiv, 0, kDivisionCount - 1)] / ((float) bpm / 60000.0f);
}
} // namespace mw
