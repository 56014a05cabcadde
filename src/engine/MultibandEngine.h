#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace mw
{
// Where the engine publishes each band's effective centre and width for the editor.
struct BandDisplayValues
{
    std::array<std::atomic<float>, kEngineBands>& centerHz;
    std::array<std::atomic<float>, kEngineBands>& widthPercent;
};

// The block driver from the dry copy onwards: four band chains processed one after
// another, the bleed loop between them, the sum, the master blend and the output gain.
// Input gain, the analysis feed and MIDI are the processor's; they come before this.
class MultibandEngine
{
public:
    MultibandEngine();

    // Sizes every buffer for blocks of up to maxBlockSize samples and numChannels channels,
    // so that process() allocates nothing for such blocks.
    void prepare(double sampleRate, int maxBlockSize, int numChannels, const EngineParameterSource& params,
                 const BandDisplayValues& display);

    // Silences the bleed loop; everything else carries on.
    void releaseResources();

    // Processes one block in place. The buffer already carries the input gain.
    void process(juce::AudioBuffer<float>& buffer, double hostBpm, const EngineParameterSource& params,
                 const BandDisplayValues& display);

    double getSampleRate() const noexcept { return sampleRate; }
    const juce::AudioBuffer<float>& getBleedBuffer(int band) const { return bleedBuffers[(size_t) band]; }

private:
    void processBand(int band, int numSamples, int numChannels, double hostBpm,
                     const EngineParameterSource& params, const BandDisplayValues& display);

    double sampleRate = 44100.0;

    // Per-block working buffers, preallocated in prepare().
    juce::AudioBuffer<float> dryBuffer;
    std::array<juce::AudioBuffer<float>, kEngineBands> bandBuffers;
    std::array<bool, kEngineBands> bandCleared{};

    std::array<juce::AudioBuffer<float>, kEngineBands> bleedBuffers;
};
} // namespace mw
