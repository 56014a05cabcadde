/*
 * Supplies the helpers that step a band's LFO and apply it to the band settings. advanceLfoTarget
 * moves a phase accumulator on by one sample and draws a new held random value each time the phase
 * wraps. modulate offsets each band setting by LFO value times depth times amount, and clamps the
 * result. lfoRateHz and grainSizeForBlockMs turn tempo-synced divisions into Hz and milliseconds.
 */
#include "reference/Lfo.h"
#include "reference/ReferenceCommon.h"

#include "engine/EngineMath.h"
#include "reference/BandFilter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace mwref
{
float advanceLfoTarget(float& phase, float& held, juce::Random& random, float rateHz, float multiplier,
                       float phaseOffset, int shape, float sampleRate) noexcept
{
    // A zero multiplier returns 0 and leaves both phase and held unchanged.
    if (multiplier <= 0.0f)
        return 0.0f;

    // The rate is capped at 100 Hz; 2 Hz times 3 at 48 kHz advances the phase by 6/48000 per
    // sample.
    phase += std::min(rateHz * multiplier, 100.0f) / sampleRate;
    if (phase >= 1.0f)
    {
        phase -= 1.0f;
        held = 2.0f * random.nextFloat() - 1.0f;
    }

    const float shifted = phase + phaseOffset;
    // Wraps the offset phase into [0, 1), negative offsets included.
    const float f = shifted - std::floor(shifted);
    return lfoShapeValue(shape, f, held);
}

ModulatedValues modulate(const BandSettings& s, const std::array<float, kEngineLfoTargets>& v, float amt,
                         float grainSizeMs) noexcept
{
    const auto& d = s.lfoDepth;
    ModulatedValues m;
    // The modulation counts in octaves: a product of 1 moves 1000 Hz up to 4000 Hz.
    m.centre = limitTo(s.center * std::exp2(v[ctr] * d[ctr] * amt * 2.0f), 20.0f, 20000.0f);
    m.width = limitTo(v[wid] * d[wid] * amt * 50.0f + s.width, 0.1f, 100.0f);
    m.mix = limitTo(v[mix] * d[mix] * amt + s.mix, 0.0f, 1.0f);
    m.pitch = limitTo(((v[pit] * d[pit]) * 12.0f) * amt + s.pitch, -12.0f, 12.0f);
    m.scatter = limitTo(v[sct] * d[sct] * amt + s.scatter, 0.0f, 1.0f);
    // Adding 1 before fmod keeps a negative sum above -1 from giving a negative phase.
    m.gatePhase = std::fmod(d[gph] * v[gph] * 0.5f * amt + s.gatePhase + 1.0f, 1.0f);
    // The depth is cubed, so a depth of 0.5 acts as 0.125.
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
    // Entry * 60000 / bpm: an entry of 1 at 120 bpm gives 500 ms.
    return kDivisionBeats[(size_t) std::clamp(s.grainDiv, 0, kDivisionCount - 1)] / ((float) bpm / 60000.0f);
}
} // namespace mwref
