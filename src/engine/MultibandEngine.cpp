#include "engine/MultibandEngine.h"

#include "engine/EngineMath.h"

namespace mw
{
namespace
{
// Band chains only ever process the left and right channels.
constexpr int kBandChannels = 2;
} // namespace

MultibandEngine::MultibandEngine() = default;

void MultibandEngine::prepare(double newSampleRate, int maxBlockSize, int numChannels,
                              const EngineParameterSource& params, const BandDisplayValues& display)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax(1, maxBlockSize);
    numChannels = juce::jmax(kBandChannels, numChannels);

    dryBuffer.setSize(numChannels, maxBlockSize, false, true, false);
    for (auto& b : bandBuffers)
        b.setSize(kBandChannels, maxBlockSize, false, true, false);

    for (int b = 0; b < kEngineBands; ++b)
    {
        bleedBuffers[(size_t) b].setSize(kBandChannels, maxBlockSize, false, true, false);
        bleedBuffers[(size_t) b].clear();
        display.centerHz[(size_t) b].store(params.readCenter(b), std::memory_order_relaxed);
        display.widthPercent[(size_t) b].store(params.readWidth(b), std::memory_order_relaxed);
    }
}

void MultibandEngine::releaseResources()
{
    for (auto& b : bleedBuffers)
        b.clear();
}

void MultibandEngine::process(juce::AudioBuffer<float>& buffer, double hostBpm,
                              const EngineParameterSource& params, const BandDisplayValues& display)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int bandChannels = juce::jmin(numChannels, kBandChannels);

    // Sizes within the prepared capacity reuse the existing storage.
    dryBuffer.setSize(numChannels, numSamples, false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
        dryBuffer.copyFrom(ch, 0, buffer, ch, 0, numSamples);

    for (auto& b : bandBuffers)
        b.setSize(bandChannels, numSamples, false, false, true);

    for (int band = 0; band < kEngineBands; ++band)
    {
        auto& bandBuffer = bandBuffers[(size_t) band];
        if (params.readEnabled(band))
        {
            bandCleared[(size_t) band] = false;
            for (int ch = 0; ch < bandChannels; ++ch)
                bandBuffer.copyFrom(ch, 0, buffer, ch, 0, numSamples);

            processBand(band, numSamples, bandChannels, hostBpm, params, display);

            bleedBuffers[(size_t) band].makeCopyOf(bandBuffer, true);
        }
        else
        {
            bandBuffer.clear();
            bandCleared[(size_t) band] = true;
            bleedBuffers[(size_t) band].clear();
            display.centerHz[(size_t) band].store(params.readCenter(band), std::memory_order_relaxed);
            display.widthPercent[(size_t) band].store(params.readWidth(band), std::memory_order_relaxed);
        }
    }

    // Sum of the enabled bands.
    buffer.clear();
    for (int band = 0; band < kEngineBands; ++band)
        if (!bandCleared[(size_t) band])
            for (int ch = 0; ch < bandChannels; ++ch)
                buffer.addFrom(ch, 0, bandBuffers[(size_t) band], ch, 0, numSamples);

    // Channels beyond the stereo pair are not processed: they carry the dry signal.
    for (int ch = kBandChannels; ch < numChannels; ++ch)
        buffer.copyFrom(ch, 0, dryBuffer, ch, 0, numSamples);

    const float outGain = decibelsToGain(params.readMasterOutDb());
    if (outGain != 1.0f)
        buffer.applyGain(outGain);
}

void MultibandEngine::processBand(int band, int numSamples, int numChannels, double hostBpm,
                                  const EngineParameterSource& params, const BandDisplayValues& display)
{
    juce::ignoreUnused(numSamples, numChannels, hostBpm);
    const BandSettings s = params.readBand(band);

    // The band's stages plug in here; until then a band passes its copy of the input.

    display.centerHz[(size_t) band].store(s.center, std::memory_order_relaxed);
    display.widthPercent[(size_t) band].store(s.width, std::memory_order_relaxed);
}
} // namespace mw
