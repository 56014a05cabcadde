#pragma once

#include "engine/BandFilter.h"
#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"
#include "engine/GrainEngine.h"
#include "engine/Lfo.h"
#include "engine/StutterGate.h"

#include <array>
#include <cstdint>

namespace mw
{
// Working memory of a band chain for one stretch of samples. The bands run one after another,
// so they share one.
struct BandScratch
{
    ModulatedBlock modulated;
    GrainBlock grains;
    alignas(32) std::array<float, kEngineChunk> resonance{};
    alignas(32) std::array<float, 3 * kEngineChunk> filterCoefficients{};
    std::array<bool, kEngineChunk> lfoOn{};
};

// What a band receives from the band before it: that band's output times the Bleed amount.
// Null channels when there is nothing to receive.
struct BleedInput
{
    const float* left = nullptr;
    const float* right = nullptr;
    float amount = 0.0f;
};

// One band, in signal order: LFO, band filter, bleed, the grain engines of both channels, band
// gain, stutter gate, soft limiter. It owns all of its state; the multiband engine only routes
// signals between the bands.
class BandChain
{
public:
    BandChain();

    void prepare(double sampleRate, float attackCoeff, float releaseCoeff, float lfoAmountCoeff, bool lfoOn);

    // Seeds the band's grain engines and LFO targets from the engine's master seed.
    void setRandomSeed(std::uint32_t masterSeed, int band);

    // Processes one block of the band in place: left and right hold the band's copy of the
    // input and receive its output (right is null in mono). lfoOn(i) is asked every sample for
    // the LFO switch. A band whose signal stops being finite is silenced for the block and
    // starts afresh.
    template <typename LfoSwitch>
    void process(float* left, float* right, int numSamples, const BandSettings& settings, double bpm,
                 const BleedInput& bleed, LfoSwitch&& lfoOn, BandScratch& scratch) noexcept
    {
        finite = true;
        for (int done = 0; done < numSamples; done += kEngineChunk)
        {
            const int count = numSamples - done < kEngineChunk ? numSamples - done : kEngineChunk;
            for (int i = 0; i < count; ++i)
                scratch.lfoOn[(size_t) i] = lfoOn();
            processChunk(left + done, right != nullptr ? right + done : nullptr, count, done, settings, bpm, bleed,
                         scratch);
        }
        finishBlock(left, right, numSamples, settings);
    }

    // The effective centre and width of the last sample processed (the raw values after an
    // empty block).
    float getCentre() const noexcept { return centre; }
    float getWidth() const noexcept { return width; }

    const GrainEngine& getGrainEngine(int channel) const noexcept { return grains[(size_t) channel]; }
    GrainEngine& getGrainEngine(int channel) noexcept { return grains[(size_t) channel]; }
    const GatePhase& getGatePhase(int channel) const noexcept { return gates[(size_t) channel]; }
    const BandLfo& getLfo() const noexcept { return lfo; }

private:
    void processChunk(float* left, float* right, int count, int offset, const BandSettings& s, double bpm,
                      const BleedInput& bleed, BandScratch& scratch) noexcept;
    void finishBlock(float* left, float* right, int numSamples, const BandSettings& s) noexcept;

    double sampleRate = 44100.0;
    float lfoAmountCoeff = 0.0f;
    BandPassFilter filter;
    std::array<GrainEngine, 2> grains;
    std::array<GatePhase, 2> gates{};
    BandLfo lfo;
    const EngineKernels* kernels;

    float centre = 0.0f, width = 0.0f;
    bool finite = true; // nothing in the block so far was Inf or NaN
};
} // namespace mw
