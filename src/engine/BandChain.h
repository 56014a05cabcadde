#pragma once

#include "engine/BandFilter.h"
#include "engine/BlockRamp.h"
#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"
#include "engine/GrainEngine.h"
#include "engine/Lfo.h"
#include "engine/StutterGate.h"

#include <array>
#include <cstdint>

namespace mw
{
// What a band works out for one stretch of samples before any audio, kept until its audio runs.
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
//
// A stretch of samples is worked in two phases. What does not depend on the audio comes first
// and runs for all bands side by side: each band's LFO and controls (plan), then the grain
// engines' spawn clocks (runClocks, which also ask for the capture rings' lines the audio will
// use) and the band filters of all bands over the common input (filterBands), whose chains of
// dependent arithmetic then overlap. The audio follows in band order (play), because each band
// hears the one before it.
class BandChain;

// One band that plays in a block: its chain and scratch, what it hears of the band before it,
// and where its output of the current stretch goes (right is null in mono).
struct PlayingBand
{
    BandChain* chain = nullptr;
    BandScratch* scratch = nullptr;
    int band = 0; // its place among the four bands
    BleedInput bleed;
    float* left = nullptr;
    float* right = nullptr;
};

// The bands that play in a block, in band order, and which of the four do.
struct PlayingBands
{
    std::array<PlayingBand, kEngineBands> bands{};
    int count = 0;
    std::array<bool, kEngineBands> enabled{};

    PlayingBand* begin() noexcept { return bands.data(); }
    PlayingBand* end() noexcept { return bands.data() + count; }
    const PlayingBand* begin() const noexcept { return bands.data(); }
    const PlayingBand* end() const noexcept { return bands.data() + count; }
};

class BandChain
{
public:
    BandChain();

    void prepare(double sampleRate, float attackCoeff, float releaseCoeff, float lfoAmountCoeff, bool lfoOn);

    // The grain engines' working memory from now on (GrainEngine::useWorkingMemory): one set
    // per channel, the runs for rendering shared.
    void useWorkingMemory(GrainEngine::Work& left, GrainEngine::Work& right,
                          GrainEngine::RenderRuns& runs) noexcept
    {
        grains[0].useWorkingMemory(&left, &runs);
        grains[1].useWorkingMemory(&right, &runs);
    }

    // Seeds the band's grain engines and LFO targets from the engine's master seed.
    void setRandomSeed(std::uint32_t masterSeed, int band);

    // Starts a block of numSamples samples: numChannels is 1 (mono) or 2.
    void beginBlock(const BandSettings& settings, double bpm, int numChannels, int numSamples) noexcept;

    // Phase one, per band: the LFO over count samples (scratch.lfoOn holds the switch as read at
    // each sample), the effective values, the filter's coefficients, the grain controls.
    void plan(int count, BandScratch& scratch) noexcept;

    // Phase one, all bands together: each band's filter from the common input (inRight null in
    // mono) into its own output of the stretch, and the grain engines' spawn clocks (first, see
    // GrainEngine::prefetchStretch).
    static void filterBands(const PlayingBands& playing, const float* inLeft, const float* inRight,
                            int count) noexcept;
    static void runClocks(const PlayingBands& playing, int count) noexcept;

    // Phase two, in place on the band's filtered signal: bleed (offset is the stretch's position
    // within the block, for the bleed source) and the grain engines' rendering (listen); the wet
    // envelopes of bands that hear nothing of each other, side by side (followEnvelopes); the
    // blend, band gain, gate and limiter (finish, offset as for listen, for the band gain's ramp).
    void listen(float* left, float* right, int count, int offset, const BleedInput& bleed,
                const BandScratch& scratch) noexcept;
    static void followEnvelopes(const PlayingBand* first, int numBands, int count) noexcept;
    void finish(float* left, float* right, int count, int offset, const BandScratch& scratch) noexcept;

    // Ends a block. A band whose signal stopped being finite is silenced for the block and
    // starts afresh.
    void endBlock(float* left, float* right, int numSamples) noexcept;

    // The effective centre and width of the last sample processed (the raw values after an
    // empty block).
    float getCentre() const noexcept { return centre; }
    float getWidth() const noexcept { return width; }

    const GrainEngine& getGrainEngine(int channel) const noexcept { return grains[(size_t) channel]; }
    const GatePhase& getGatePhase(int channel) const noexcept { return gates[(size_t) channel]; }
    const BandLfo& getLfo() const noexcept { return lfo; }

private:
    double sampleRate = 44100.0;
    float lfoAmountCoeff = 0.0f;
    BandPassFilter filter;
    std::array<GrainEngine, 2> grains;
    std::array<GatePhase, 2> gates{};
    BandLfo lfo;
    const EngineKernels* kernels;

    // The block's settings and what follows from them.
    BandSettings settings;
    int channels = 2;
    float cycleLength = 1.0f, lfoRate = 0.0f, grainSizeMs = 80.0f;
    // The band gain, from the value the band's last block ended on; it stands still while the
    // band does not play.
    BlockRamp gain;
    bool gateActive = false;

    float centre = 0.0f, width = 0.0f;
    bool finite = true; // nothing in the block so far was Inf or NaN
};
} // namespace mw
