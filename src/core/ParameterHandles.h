#pragma once

#include "core/Parameters.h"
#include "engine/EngineTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace mw
{
// Where every parameter keeps its value for the engine: the slots of the parameter mirror, looked
// up once by ID. The engine reads the current values from the slots, side by side in memory:
// each read is a single atomic load, so the audio thread never takes the parameter tree's lock.
class ParameterHandles : public EngineParameterSource
{
public:
    // Looks up every ID of the tables; asserts that each exists with the type its row gives it.
    explicit ParameterHandles(juce::AudioProcessorValueTreeState& parameters);

    // The global parameters themselves, for code that reads them as the host sees them.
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
    // Every global parameter into the settings member its row names.
    GlobalSettings readGlobals() const;
    // The input gain, read on the audio thread like the engine's values.
    float readDryInDb() const;
    float readMasterMix() const override;
    float readMasterOutDb() const override;

private:
    // Where one slot's value goes in a band's settings: a byte offset into BandSettings, worked
    // out once from the table's member pointers, so that reading a band on the audio thread is a
    // load and a store per value instead of a walk through the row's four kinds of member.
    struct SlotPlace
    {
        const std::atomic<float>* slot = nullptr;
        std::size_t offset = 0;
    };
    // Per band: the floats (numbers and the LFO targets' values), then the switches, then the
    // choices, each group in table order.
    struct BandPlaces
    {
        std::array<SlotPlace, kNumBandParams> places{};
        int floats = 0, toggles = 0, choices = 0;
    };
    std::array<BandPlaces, kNumBands> bandPlaces{};

    std::array<GlobalField, kNumGlobalParams> globalFields{};

    std::array<std::array<const std::atomic<float>*, kNumBandParams>, kNumBands> mirrored{};
    std::array<const std::atomic<float>*, kNumGlobalParams> globalsMirrored{};
};
} // namespace mw
