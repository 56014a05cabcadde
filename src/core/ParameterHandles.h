#pragma once

#include "core/Parameters.h"
#include "engine/EngineTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace mw
{
// Typed pointers to every parameter object, looked up once by ID, and to the slots of the
// parameter mirror where each keeps its value. The engine reads the current values from the
// slots, side by side in memory: each read is a single atomic load, so the audio thread never
// takes the parameter tree's lock.
class ParameterHandles : public EngineParameterSource
{
public:
    // Looks up all 232 IDs; asserts that each exists with the type the table gives it.
    explicit ParameterHandles(juce::AudioProcessorValueTreeState& parameters);

    juce::AudioParameterFloat* getFloat(int band, int paramIndex) const
    {
        return floats[(size_t) band][(size_t) paramIndex];
    }
    juce::AudioParameterBool* getBool(int band, int paramIndex) const
    {
        return bools[(size_t) band][(size_t) paramIndex];
    }
    juce::AudioParameterChoice* getChoice(int band, int paramIndex) const
    {
        return choices[(size_t) band][(size_t) paramIndex];
    }

    juce::AudioParameterFloat* dryIn = nullptr;
    juce::AudioParameterFloat* masterMix = nullptr;
    juce::AudioParameterFloat* masterOut = nullptr;
    juce::AudioParameterBool* limiterOn = nullptr;

    BandSettings readBand(int band) const override;
    bool readLfoOn(int band) const override;
    void readLfoOnPerSample(int band, bool* switches, int numSamples) const override;
    float readBleedAmount(int band) const override;
    float readCenter(int band) const override;
    float readWidth(int band) const override;
    bool readEnabled(int band) const override;
    // The input gain, read on the audio thread like the engine's values.
    float readDryInDb() const;
    float readMasterMix() const override;
    float readMasterOutDb() const override;

private:
    template <typename T>
    using PerBand = std::array<std::array<T*, kNumBandParams>, kNumBands>;

    PerBand<juce::AudioParameterFloat> floats{};
    PerBand<juce::AudioParameterBool> bools{};
    PerBand<juce::AudioParameterChoice> choices{};
    // Where each band parameter goes in the engine's settings, copied from the table once.
    std::array<EngineField, kNumBandParams> fields{};

    static const std::atomic<float>* mirrorOf(const juce::AudioProcessorParameter* parameter);

    PerBand<const std::atomic<float>> mirrored{};
    const std::atomic<float>* dryInValue = nullptr;
    const std::atomic<float>* masterMixValue = nullptr;
    const std::atomic<float>* masterOutValue = nullptr;
    const std::atomic<float>* limiterOnValue = nullptr;
};
} // namespace mw
