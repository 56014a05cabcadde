#pragma once

#include "reference/ReferenceCommon.h"

#include "engine/EngineTypes.h"
#include "reference/GrainEngine.h"
#include "reference/StutterGate.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace mwref
{
// The block driver from the dry copy onwards: four band chains processed one after another
// (LFO, band filter, bleed, grain engines, band gain, gate, limiter), the bleed loop between
// them, the sum, the master blend and the output gain. Input gain, the analysis feed and MIDI
// are the processor's; they come before this.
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

    // Processes one block in place. The buffer already carries the input gain.
    void process(juce::AudioBuffer<float>& buffer, double hostBpm, const EngineParameterSource& params,
                 const BandDisplayValues& display);

    // Seeds every random generator of the engine (grain engines and LFOs) from one value, so
    // that the same seed and input give bit-identical output.
    void setRandomSeed(std::uint32_t seed);

    // Read-only views for tests and diagnostics.
    double getSampleRate() const noexcept { return sampleRate; }
    const juce::AudioBuffer<float>& getBleedBuffer(int band) const { return bleedBuffers[(size_t) band]; }
    const GrainEngine& getGrainEngine(int channel, int band) const
    {
        return grainEngines[(size_t) channel][(size_t) band];
    }
    const GatePhase& getGatePhase(int channel, int band) const
    {
        return gatePhases[(size_t) channel][(size_t) band];
    }
    float getLfoPhase(int band, int target) const { return lfoPhases[(size_t) band][(size_t) target]; }
    float getLfoHeldValue(int band, int target) const
    {
        return lfoHeldValues[(size_t) band][(size_t) target];
    }
    float getLfoAmount(int band) const { return lfoAmount[(size_t) band]; }
    float getMasterEnvelope() const noexcept { return masterEnvelope; }
    float getMasterAttackCoeff() const noexcept { return masterAttackCoeff; }
    float getMasterReleaseCoeff() const noexcept { return masterReleaseCoeff; }
    float getLfoAmountCoeff() const noexcept { return lfoAmountCoeff; }

private:
    void processBand(int band, int numSamples, int numChannels, double hostBpm,
                     const EngineParameterSource& params, const BandDisplayValues& display);
    void applyMasterBlend(juce::AudioBuffer<float>& buffer, int numSamples, float masterMix);
    void clearBandState(int band);

    double sampleRate = 44100.0;

    float masterEnvelope = 0.0f;
    float masterAttackCoeff = 0.01f;
    float masterReleaseCoeff = 0.001f;

    std::array<juce::dsp::StateVariableTPTFilter<float>, kEngineBands> bandFilters;
    std::array<std::array<GrainEngine, kEngineBands>, 2> grainEngines; // [channel][band]
    std::array<std::array<GatePhase, kEngineBands>, 2> gatePhases;     // [channel][band]
    std::array<std::array<float, kEngineLfoTargets>, kEngineBands> lfoPhases{};
    std::array<std::array<float, kEngineLfoTargets>, kEngineBands> lfoHeldValues{};
    std::array<std::array<juce::Random, kEngineLfoTargets>, kEngineBands> lfoRandoms;
    std::array<float, kEngineBands> lfoAmount{};
    float lfoAmountCoeff = 0.0f;
    std::array<juce::AudioBuffer<float>, kEngineBands> bleedBuffers;

    // Per-block working buffers, preallocated in prepare().
    juce::AudioBuffer<float> dryBuffer;
    std::array<juce::AudioBuffer<float>, kEngineBands> bandBuffers;
    std::array<bool, kEngineBands> bandCleared{};
};
} // namespace mwref
