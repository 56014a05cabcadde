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
    // Channels beyond the stereo pair keep the dry signal in the host's buffer: they need no
    // storage of their own.
    juce::ignoreUnused(numChannels);

    const float fs = (float) sampleRate;
    masterEnvelope = 0.0f;
    masterAttackCoeff = onePoleCoefficient(fs, 0.01f);
    masterReleaseCoeff = onePoleCoefficient(fs, 0.2f);
    lfoAmountCoeff = onePoleCoefficient(fs, 0.006f);

    wetSum.setSize(kBandChannels, maxBlockSize, false, true, false);
    for (auto& b : bandBuffers)
        b.setSize(kBandChannels, maxBlockSize, false, true, false);

    for (int b = 0; b < kEngineBands; ++b)
    {
        const auto bi = (size_t) b;
        bands[bi].prepare(sampleRate, masterAttackCoeff, masterReleaseCoeff, lfoAmountCoeff,
                          params.readLfoOn(b));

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

    // The buffer holds the dry signal (the input after the input gain) until the master blend:
    // every band reads it and writes its own buffer. Sizes within the prepared capacity reuse
    // the existing storage.
    for (auto& b : bandBuffers)
        b.setSize(bandChannels, numSamples, false, false, true);

    // The bands that play, each with its settings for the block and what it hears of the band
    // before it: bands 1 to 3 their source's output of this block, band 0 band 3's of the last.
    std::array<bool, kEngineBands> enabled{};
    std::array<BandChain*, kEngineBands> playing{};
    std::array<BandScratch*, kEngineBands> scratches{};
    std::array<int, kEngineBands> playingBand{};
    std::array<BleedInput, kEngineBands> bleeds{};
    int numPlaying = 0;
    for (int band = 0; band < kEngineBands; ++band)
    {
        const auto bi = (size_t) band;
        enabled[bi] = params.readEnabled(band);
        if (!enabled[bi])
            continue;

        bands[bi].beginBlock(params.readBand(band), hostBpm, bandChannels);
        const auto source = (size_t) ((band + kEngineBands - 1) % kEngineBands);
        const float amount = params.readBleedAmount((int) source);
        // A source that played this block is read as it plays; a silent one sends nothing.
        const bool sourcePlays = band > 0 && enabled[source];
        const auto& from = sourcePlays ? bandBuffers[source] : bleedBuffers[source];
        if (amount > 0.001f && numSamples > 0 && from.getNumSamples() >= numSamples &&
            from.getNumChannels() > 0 && (band == 0 || sourcePlays))
        {
            bleeds[(size_t) numPlaying] = {from.getReadPointer(0),
                                           from.getReadPointer(from.getNumChannels() > 1 ? 1 : 0), amount};
        }
        playing[(size_t) numPlaying] = &bands[bi];
        scratches[(size_t) numPlaying] = &(*scratch)[bi];
        playingBand[(size_t) numPlaying] = band;
        ++numPlaying;
    }

    const bool stereo = bandChannels > 1;
    for (int done = 0; done < numSamples; done += kEngineChunk)
    {
        const int count = juce::jmin(kEngineChunk, numSamples - done);
        const bool last = done + count == numSamples;

        // Phase one, nothing of the audio needed: every band's LFO and controls, then the band
        // filters and the spawn clocks of all bands side by side.
        std::array<float*, kEngineBands> left{}, right{};
        for (int k = 0; k < numPlaying; ++k)
        {
            const auto ki = (size_t) k;
            params.readLfoOnPerSample(playingBand[ki], scratches[ki]->lfoOn.data(), count);
            playing[ki]->plan(count, *scratches[ki]);
            auto& out = bandBuffers[(size_t) playingBand[ki]];
            left[ki] = out.getWritePointer(0) + done;
            right[ki] = stereo ? out.getWritePointer(1) + done : nullptr;
        }
        BandChain::filterBands(playing.data(), scratches.data(), numPlaying, buffer.getReadPointer(0) + done,
                               stereo ? buffer.getReadPointer(1) + done : nullptr, left.data(), right.data(),
                               count);
        BandChain::runClocks(playing.data(), scratches.data(), numPlaying, count);

        // Phase two, the audio in band order.
        for (int k = 0; k < numPlaying; ++k)
        {
            const auto ki = (size_t) k;
            playing[ki]->play(left[ki], right[ki], count, done, bleeds[ki], *scratches[ki]);
            if (last)
            {
                auto& out = bandBuffers[(size_t) playingBand[ki]];
                playing[ki]->endBlock(out.getWritePointer(0), stereo ? out.getWritePointer(1) : nullptr,
                                      numSamples);
            }
        }
    }

    for (int band = 0; band < kEngineBands; ++band)
    {
        const auto bi = (size_t) band;
        if (enabled[bi])
        {
            // What the band sends on is its output: the two buffers trade places, nothing is copied.
            std::swap(bleedBuffers[bi], bandBuffers[bi]);
            display.centerHz[bi].store(bands[bi].getCentre(), std::memory_order_relaxed);
            display.widthPercent[bi].store(bands[bi].getWidth(), std::memory_order_relaxed);
        }
        else
        {
            bleedBuffers[bi].clear();
            display.centerHz[bi].store(params.readCenter(band), std::memory_order_relaxed);
            display.widthPercent[bi].store(params.readWidth(band), std::memory_order_relaxed);
        }
    }

    // Sum of the enabled bands, whose outputs the bleed buffers now hold.
    wetSum.setSize(bandChannels, numSamples, false, false, true);
    wetSum.clear();
    for (int band = 0; band < kEngineBands; ++band)
        if (enabled[(size_t) band])
            for (int ch = 0; ch < bandChannels; ++ch)
                wetSum.addFrom(ch, 0, bleedBuffers[(size_t) band], ch, 0, numSamples);

    applyMasterBlend(buffer, numSamples, params.readMasterMix());

    const float outGain = decibelsToGain(params.readMasterOutDb());
    if (outGain != 1.0f)
        buffer.applyGain(outGain);

    // Nothing that is not a finite number may reach the host (a silent sample stands in).
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = buffer.getWritePointer(ch);
        if (!allFinite(data, numSamples))
            for (int i = 0; i < numSamples; ++i)
                if (!std::isfinite(data[i]))
                    data[i] = 0.0f;
    }
}

void MultibandEngine::applyMasterBlend(juce::AudioBuffer<float>& buffer, int numSamples, float masterMix)
{
    const int blendChannels = juce::jmin(buffer.getNumChannels(), kBandChannels);
    if (blendChannels == 0)
        return;

    const auto gains = blendGainsForMix(masterMix);
    const float* wetL = wetSum.getReadPointer(0);
    const float* wetR = wetSum.getReadPointer(blendChannels > 1 ? 1 : 0);
    float* left = buffer.getWritePointer(0);
    float* right = blendChannels > 1 ? buffer.getWritePointer(1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max(std::abs(wetL[i]), std::abs(wetR[i]));
        masterEnvelope = followEnvelope(masterEnvelope, peak, masterAttackCoeff, masterReleaseCoeff);
        const float g = duckedDryGain(gains.p, masterEnvelope);

        left[i] = (gains.dry * left[i]) * g + gains.wet * wetL[i];
        if (right != nullptr)
            right[i] = (gains.dry * right[i]) * g + gains.wet * wetR[i];
    }

    // An envelope that has followed a non-finite peak would poison every later block.
    if (!std::isfinite(masterEnvelope))
        masterEnvelope = 0.0f;

    // Channels beyond the stereo pair are not processed: they keep the dry signal.
}
} // namespace mw
