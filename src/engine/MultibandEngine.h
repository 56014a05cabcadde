#pragma once

#include "engine/BandChain.h"
#include "engine/BlockRamp.h"
#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace mw
{
// The working memory of one process() call: everything written and read again within the call,
// nothing kept for the next. The instances of a process take turns with one shared set, so that
// a host running many of them on one thread keeps one set in the caches instead of one each.
struct EngineWork
{
    std::array<BandScratch, kEngineBands> bands;
    std::array<GrainEngine::Work, 2 * kEngineBands> grains; // band by band, left then right
    GrainEngine::RenderRuns renderRuns;                     // the grain engines render one after another
    // The master envelope after each sample of a stretch, and the bands' sum, for the blend.
    alignas(32) std::array<float, kEngineChunk> masterFollowed{};
    alignas(32) std::array<std::array<float, kEngineChunk>, 2> wet{};
    // In a block where the master mix moves: its value and the blend's gains at each sample.
    alignas(32) std::array<float, kEngineChunk> mix{}, mixDry{}, mixWet{}, mixDuckDepth{};
};

// The block driver: the input gain, then, after the processor has fed the spectrum display,
// the routing between the four band chains (which bands play, what each hears of the band before
// it, their sum), the chains' two phases a stretch at a time (see BandChain), the master blend,
// the output gain and the guard against non-finite output. The input gain, the master mix, the
// output gain and each band's gain move without steps when they change (BlockRamp). The engine
// plays the first two channels of a buffer (one in mono); it silences any others. The steps in
// order: see docs/engine.md, "A block, in order".
class MultibandEngine
{
public:
    MultibandEngine();

    // Resets every stage for a new sample rate and sizes every buffer for blocks of up to
    // maxBlockSize samples, so that process() allocates nothing for such blocks.
    void prepare(double sampleRate, int maxBlockSize, int numChannels, const EngineParameterSource& params,
                 const BandDisplayValues& display);

    // Silences the bleed loop; everything else carries on.
    void releaseResources();

    // The input gain of a block, on every channel of the buffer, before anything else (the
    // spectrum display included) hears it.
    void applyInputGain(juce::AudioBuffer<float>& buffer, float gain) noexcept;

    // Processes one block in place. The buffer already carries the input gain.
    void process(juce::AudioBuffer<float>& buffer, double hostBpm, const EngineParameterSource& params,
                 const BandDisplayValues& display);

    // Seeds every random generator of the engine (grain engines and LFOs) from one value, so
    // that the same seed and input give bit-identical output.
    void setRandomSeed(std::uint32_t seed);

    // Read-only views for tests and diagnostics.
    double getSampleRate() const noexcept { return sampleRate; }
    const juce::AudioBuffer<float>& getBleedBuffer(int band) const { return bleedBuffer((size_t) band); }
    const GrainEngine& getGrainEngine(int channel, int band) const
    {
        return bands[(size_t) band].getGrainEngine(channel);
    }
    const GatePhase& getGatePhase(int channel, int band) const
    {
        return bands[(size_t) band].getGatePhase(channel);
    }
    float getLfoPhase(int band, LfoTarget target) const
    {
        return bands[(size_t) band].getLfo().getPhase(target);
    }
    float getLfoAmount(int band) const { return bands[(size_t) band].getLfo().getAmount(); }
    float getMasterEnvelope() const noexcept { return masterEnvelope; }
    float getMasterAttackCoeff() const noexcept { return masterAttackCoeff; }
    float getMasterReleaseCoeff() const noexcept { return masterReleaseCoeff; }
    float getLfoAmountCoeff() const noexcept { return lfoAmountCoeff; }
    // Whether some call, on any thread, is working in the process's shared working memory now.
    static bool isSharedWorkInUse() noexcept;

private:
    // The steps of a block, in order.
    PlayingBands beginBands(const EngineParameterSource& params, double hostBpm, int bandChannels,
                            int numSamples, EngineWork& work);
    // Both phases of every playing band over count samples from done, noting in playing where
    // each band's output of the stretch goes; the last stretch ends the bands' block.
    void runStretch(const juce::AudioBuffer<float>& buffer, const EngineParameterSource& params,
                    PlayingBands& playing, int done, int count);
    // What each band sends to the next block and shows on screen.
    void passBandsOn(const PlayingBands& playing, const EngineParameterSource& params,
                     const BandDisplayValues& display);
    // The bands' sum and the master blend, a stretch at a time.
    void applyMasterBlend(const PlayingBands& playing, juce::AudioBuffer<float>& buffer, int numSamples,
                          float mix, EngineWork& work);
    static void silenceNonFinite(juce::AudioBuffer<float>& buffer) noexcept;

    double sampleRate = 44100.0;

    float masterEnvelope = 0.0f;
    float masterAttackCoeff = 0.01f;
    float masterReleaseCoeff = 0.001f;

    float lfoAmountCoeff = 0.0f;

    BlockRamp inputGain, masterMix, outputGain;
    const EngineKernels* kernels;

    std::array<BandChain, kEngineBands> bands;
    // The set of working memory a call uses when the shared one is taken (another thread is
    // processing at the same moment), allocated with the engine.
    std::unique_ptr<EngineWork> ownWork = std::make_unique<EngineWork>();

    // Per band two buffers, preallocated in prepare(): what the band sends on (its output of the
    // last block, which the next band and next block's band 0 hear) and its output of this block.
    // They trade places at the end of every block by an index, so they are state, not working
    // memory, and nothing is copied or moved.
    std::array<std::array<juce::AudioBuffer<float>, 2>, kEngineBands> bandOutputs;
    std::array<std::uint8_t, kEngineBands> sending{};
    juce::AudioBuffer<float>& bleedBuffer(size_t band) noexcept { return bandOutputs[band][sending[band]]; }
    const juce::AudioBuffer<float>& bleedBuffer(size_t band) const noexcept
    {
        return bandOutputs[band][sending[band]];
    }
    juce::AudioBuffer<float>& bandBuffer(size_t band) noexcept
    {
        return bandOutputs[band][1u - sending[band]];
    }
};
} // namespace mw
