#pragma once

#include "engine/EngineKernels.h"
#include "engine/EngineMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mw
{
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
// The band's state-variable (TPT) band-pass filter, arithmetic for arithmetic the framework's
// StateVariableTPTFilter set to band-pass with its cutoff set before its resonance. It runs as
// one band of a filter bank (EngineKernels::filterBank). Standing coefficients are recomputed
// only when the cutoff or the resonance actually changes.
class BandPassFilter
{
public:
    BandPassFilter() noexcept { update(); }

    void prepare(double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    void reset() noexcept
    {
        s1.fill(0.0f);
        s2.fill(0.0f);
    }

    void setCutoffAndResonance(float cutoffHz, float newResonance) noexcept
    {
        if (cutoffHz == cutoff && newResonance == resonance)
            return;
        cutoff = cutoffHz;
        resonance = newResonance;
        update();
    }

    // Describes this filter over a stretch of numSamples samples as one band of a filter bank
    // (EngineKernels::filterBank), with the cutoff and resonance of each sample: when they stand
    // still (moving false) the first sample's pair holds throughout; otherwise the coefficients of
    // every sample are computed into coefficientSpace (three arrays of numSamples floats). The
    // bank carries the states on; takeStates() brings them back.
    void describe(FilterBankJob::Band& band, int numSamples, const float* cutoffs, const float* resonances,
                  bool moving, float* coefficientSpace, const EngineKernels& kernels) noexcept
    {
        if (!moving)
        {
            setCutoffAndResonance(cutoffs[0], resonances[0]);
            band.g = &g;
            band.r2 = &R2;
            band.h = &h;
            band.perSample = false;
        }
        else
        {
            float* gains = coefficientSpace;
            float* dampings = gains + numSamples;
            float* norms = dampings + numSamples;
            kernels.filterCoefficients(cutoffs, resonances, numSamples, sampleRate, gains, dampings, norms);
            band.g = gains;
            band.r2 = dampings;
            band.h = norms;
            band.perSample = true;

            const auto last = (size_t) numSamples - 1;
            cutoff = cutoffs[last];
            resonance = resonances[last];
            g = gains[last];
            R2 = dampings[last];
            h = norms[last];
        }
        for (size_t ch = 0; ch < 2; ++ch)
        {
            band.s1[ch] = s1[ch];
            band.s2[ch] = s2[ch];
        }
    }

    void takeStates(const FilterBankJob::Band& band) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            s1[ch] = band.s1[ch];
            s2[ch] = band.s2[ch];
        }
    }

private:
    void update() noexcept
    {
        // Single-precision products promoted to double, as the framework's filter does it.
        g = (float) std::tan(3.14159265358979323846 * (double) cutoff / sampleRate);
        R2 = (float) (1.0 / (double) resonance);
        h = (float) (1.0 / (1.0 + (double) (R2 * g) + (double) (g * g)));
    }

    double sampleRate = 44100.0;
    float cutoff = 1000.0f;
    float resonance = (float) (1.0 / std::sqrt(2.0));
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::array<float, 2> s1{}, s2{};
};
} // namespace mw
