#include "engine/MultibandEngine.h"

#include "engine/EngineMath.h"
#include "engine/OutputStage.h"

namespace mw
{
namespace
{
// Band chains only ever process the left and right channels.
constexpr int kBandChannels = 2;

float onePoleCoefficient(float sampleRate, float seconds)
{
    return 1.0f - std::exp(-1.0f / (sampleRate * seconds));
}

// Sums to NaN as soon as one non-finite value has been added, and to exactly 0 otherwise,
// whatever the magnitudes: a cheap per-block test for Inf and NaN.
inline void noteFiniteness(float& accumulator, float x) noexcept
{
    accumulator += x * 0.0f;
}
} // namespace

MultibandEngine::MultibandEngine() = default;

void MultibandEngine::setRandomSeed(std::uint32_t seed)
{
    for (int b = 0; b < kEngineBands; ++b)
        bands[(size_t) b].setRandomSeed(seed, b);
}

void MultibandEngine::prepare(double newSampleRate, int maxBlockSize, int numChannels,
                              const EngineParameterSource& params, const BandDisplayValues& display)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax(1, maxBlockSize);
    numChannels = juce::jmax(kBandChannels, numChannels);

    const float fs = (float) sampleRate;
    masterEnvelope = 0.0f;
    masterAttackCoeff = onePoleCoefficient(fs, 0.01f);
    masterReleaseCoeff = onePoleCoefficient(fs, 0.2f);
    lfoAmountCoeff = onePoleCoefficient(fs, 0.006f);

    dryBuffer.setSize(numChannels, maxBlockSize, false, true, false);
    for (auto& b : bandBuffers)
        b.setSize(kBandChannels, maxBlockSize, false, true, false);

    for (int b = 0; b < kEngineBands; ++b)
    {
        const auto bi = (size_t) b;
        bands[bi].prepare(sampleRate, masterAttackCoeff, masterReleaseCoeff, lfoAmountCoeff, params.readLfoOn(b));

        bleedBuffers[bi].setSize(kBandChannels, maxBlockSize, false, true, false);
        bleedBuffers[bi].clear();

        display.centerHz[bi].store(params.readCenter(b), std::memory_order_relaxed);
        display.widthPercent[bi].store(params.readWidth(b), std::memory_order_relaxed);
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
    if (numChannels == 0)
        return;

    // Sizes within the prepared capacity reuse the existing storage.
    dryBuffer.setSize(numChannels, numSamples, false, false, true);
    for (int ch = 0; ch < numChannels; ++ch)
        dryBuffer.copyFrom(ch, 0, buffer, ch, 0, numSamples);

    for (auto& b : bandBuffers)
        b.setSize(bandChannels, numSamples, false, false, true);

    for (int band = 0; band < kEngineBands; ++band)
    {
        const auto bi = (size_t) band;
        auto& bandBuffer = bandBuffers[bi];
        if (params.readEnabled(band))
        {
            bandCleared[bi] = false;
            for (int ch = 0; ch < bandChannels; ++ch)
                bandBuffer.copyFrom(ch, 0, buffer, ch, 0, numSamples);

            processBand(band, numSamples, bandChannels, hostBpm, params, display);

            bleedBuffers[bi].makeCopyOf(bandBuffer, true);
        }
        else
        {
            bandBuffer.clear();
            bandCleared[bi] = true;
            bleedBuffers[bi].clear();
            display.centerHz[bi].store(params.readCenter(band), std::memory_order_relaxed);
            display.widthPercent[bi].store(params.readWidth(band), std::memory_order_relaxed);
        }
    }

    // Sum of the enabled bands.
    buffer.clear();
    for (int band = 0; band < kEngineBands; ++band)
        if (!bandCleared[(size_t) band])
            for (int ch = 0; ch < bandChannels; ++ch)
                buffer.addFrom(ch, 0, bandBuffers[(size_t) band], ch, 0, numSamples);

    applyMasterBlend(buffer, numSamples, params.readMasterMix());

    const float outGain = decibelsToGain(params.readMasterOutDb());
    if (outGain != 1.0f)
        buffer.applyGain(outGain);

    // Nothing that is not a finite number may reach the host (a silent sample stands in).
    float finiteness = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* data = buffer.getReadPointer(ch);
        for (int i = 0; i < numSamples; ++i)
            noteFiniteness(finiteness, data[i]);
    }
    if (finiteness != 0.0f)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* data = buffer.getWritePointer(ch);
            for (int i = 0; i < numSamples; ++i)
                if (!std::isfinite(data[i]))
                    data[i] = 0.0f;
        }
    }
}

void MultibandEngine::applyMasterBlend(juce::AudioBuffer<float>& buffer, int numSamples, float masterMix)
{
    const int numChannels = buffer.getNumChannels();
    const int blendChannels = juce::jmin(numChannels, kBandChannels);
    if (blendChannels == 0)
        return;

    const auto gains = blendGainsForMix(masterMix);
    float* wetL = buffer.getWritePointer(0);
    float* wetR = blendChannels > 1 ? buffer.getWritePointer(1) : wetL;
    const float* dryL = dryBuffer.getReadPointer(0);
    const float* dryR = blendChannels > 1 ? dryBuffer.getReadPointer(1) : dryL;

    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max(std::abs(wetL[i]), std::abs(wetR[i]));
        masterEnvelope = followEnvelope(masterEnvelope, peak, masterAttackCoeff, masterReleaseCoeff);
        const float g = duckedDryGain(gains.p, masterEnvelope);

        wetL[i] = (gains.dry * dryL[i]) * g + gains.wet * wetL[i];
        if (blendChannels > 1)
            wetR[i] = (gains.dry * dryR[i]) * g + gains.wet * wetR[i];
    }

    // An envelope that has followed a non-finite peak would poison every later block.
    if (!std::isfinite(masterEnvelope))
        masterEnvelope = 0.0f;

    // Channels beyond the stereo pair are not processed: they carry the dry signal.
    for (int ch = kBandChannels; ch < numChannels; ++ch)
        buffer.copyFrom(ch, 0, dryBuffer, ch, 0, numSamples);
}

void MultibandEngine::processBand(int band, int numSamples, int numChannels, double hostBpm,
                                  const EngineParameterSource& params, const BandDisplayValues& display)
{
    const auto bi = (size_t) band;
    const BandSettings s = params.readBand(band);

    // Bleed: what the previous band (cyclically) sent. Bands run in order, so bands 1 to 3
    // hear their source's output of this block; band 0 hears band 3's of the last block.
    BleedInput bleed;
    if (numSamples > 0)
    {
        const auto source = (size_t) ((band + kEngineBands - 1) % kEngineBands);
        const float amount = params.readBleedAmount((int) source);
        const auto& from = bleedBuffers[source];
        if (amount > 0.001f && from.getNumSamples() >= numSamples && from.getNumChannels() > 0)
        {
            bleed.left = from.getReadPointer(0);
            bleed.right = from.getReadPointer(from.getNumChannels() > 1 ? 1 : 0);
            bleed.amount = amount;
        }
    }

    auto& buffer = bandBuffers[bi];
    auto& chain = bands[bi];
    chain.process(buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr, numSamples, s,
                  hostBpm, bleed, [&] { return params.readLfoOn(band); }, *scratch);

    display.centerHz[bi].store(chain.getCentre(), std::memory_order_relaxed);
    display.widthPercent[bi].store(chain.getWidth(), std::memory_order_relaxed);
}
} // namespace mw
