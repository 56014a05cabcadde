#pragma once

#include "engine/EngineKernels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mw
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
// The band's state-variable (TPT) band-pass filter, arithmetic for arithmetic the framework's
// StateVariableTPTFilter set to band-pass with its cutoff set before its resonance. The
// coefficients are recomputed only when the cutoff or the resonance actually changes.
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

    float processSample(int channel, float x) noexcept
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];
        const float yHP = h * (x - ls1 * (g + R2) - ls2);
        const float yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const float yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;
        return yBP;
    }

    // Filters numSamples samples of one or two channels in place (right may be null), with the
    // cutoff and resonance of each sample. When they stand still (moving false) the first
    // sample's pair holds throughout. Otherwise the coefficients of every sample are computed
    // first, into coefficientSpace (three arrays of numSamples floats).
    void processBlock(float* left, float* right, int numSamples, const float* cutoffs, const float* resonances,
                      bool moving, float* coefficientSpace, const EngineKernels& kernels) noexcept
    {
        if (numSamples <= 0)
            return;
        if (!moving)
        {
            setCutoffAndResonance(cutoffs[0], resonances[0]);
            const float gains[1] = {g}, dampings[1] = {R2}, norms[1] = {h};
            run<false>(left, right, numSamples, gains, dampings, norms);
            return;
        }

        float* gains = coefficientSpace;
        float* dampings = gains + numSamples;
        float* norms = dampings + numSamples;
        kernels.filterCoefficients(cutoffs, resonances, numSamples, sampleRate, gains, dampings, norms);
        run<true>(left, right, numSamples, gains, dampings, norms);

        const auto last = (size_t) numSamples - 1;
        cutoff = cutoffs[last];
        resonance = resonances[last];
        g = gains[last];
        R2 = dampings[last];
        h = norms[last];
    }

    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }

private:
    // The framework filter's arithmetic, for both channels at once.
    template <bool PerSample>
    void run(float* left, float* right, int numSamples, const float* gains, const float* dampings,
             const float* norms) noexcept
    {
        float l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto k = PerSample ? (size_t) i : 0;
            const float gi = gains[k], hi = norms[k], gr = gi + dampings[k];

            const float lHP = hi * (left[i] - l1 * gr - l2);
            const float lBP = lHP * gi + l1;
            l1 = lHP * gi + lBP;
            const float lLP = lBP * gi + l2;
            l2 = lBP * gi + lLP;
            left[i] = lBP;

            if (right != nullptr)
            {
                const float rHP = hi * (right[i] - r1 * gr - r2);
                const float rBP = rHP * gi + r1;
                r1 = rHP * gi + rBP;
                const float rLP = rBP * gi + r2;
                r2 = rBP * gi + rLP;
                right[i] = rBP;
            }
        }
        s1 = {l1, r1};
        s2 = {l2, r2};
    }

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
