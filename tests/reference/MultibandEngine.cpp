/*
 * Runs one audio block through the band chains and mixes them back into the host buffer. process()
 * keeps a dry copy, gives each enabled band its own copy of the stereo pair and hands it to
 * processBand(), which works sample by sample (LFO, filter, bleed, grains, gain, gate, limiter),
 * then sums the bands, blends the dry signal back under a ducking envelope, applies the output
 * gain and silences non-finite samples. The bleed buffers carry each band's output to the next
 * band, across blocks too. prepare() must run before process(), and setRandomSeed() before
 * prepare() if the held LFO values it draws are to be reproducible.
 */
#include "reference/MultibandEngine.h"
#include "reference/ReferenceCommon.h"

#include "engine/EngineMath.h"
#include "engine/RandomSeeds.h"
#include "reference/BandFilter.h"
#include "reference/Lfo.h"
#include "reference/OutputStage.h"

namespace mwref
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
    // Grain engines take seed indices from 0 up to 2 * kEngineBands - 1 and LFO generators from
    // 100 upward, so the streams stay distinct as long as 2 * kEngineBands is at most 100.
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t b = 0; b < (size_t) kEngineBands; ++b)
            grainEngines[ch][b].setSeed((std::uint32_t) deriveSeed(seed, ch * kEngineBands + b));

    for (size_t b = 0; b < (size_t) kEngineBands; ++b)
        for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
            lfoRandoms[b][k].setSeed((juce::int64) deriveSeed(seed, 100 + b * kEngineLfoTargets + k));
}

void MultibandEngine::prepare(double newSampleRate, int maxBlockSize, int numChannels,
                              const EngineParameterSource& params, const BandDisplayValues& display)
{
    sampleRate = newSampleRate;
    // At least one sample and at least the stereo pair, so the filters and buffers are sized for
    // two channels even when the host is mono.
    maxBlockSize = juce::jmax(1, maxBlockSize);
    numChannels = juce::jmax(kBandChannels, numChannels);

    const float fs = (float) sampleRate;
    masterEnvelope = 0.0f;
    masterAttackCoeff = onePoleCoefficient(fs, 0.01f);
    masterReleaseCoeff = onePoleCoefficient(fs, 0.2f);
    // A 6 ms time constant for fading a band's LFO in and out.
    lfoAmountCoeff = onePoleCoefficient(fs, 0.006f);

    dryBuffer.setSize(numChannels, maxBlockSize, false, true, false);
    for (auto& b : bandBuffers)
        b.setSize(kBandChannels, maxBlockSize, false, true, false);

    for (int b = 0; b < kEngineBands; ++b)
    {
        const auto bi = (size_t) b;
        auto& filter = bandFilters[bi];
        filter.prepare({sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels});
        filter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            grainEngines[ch][bi].prepare(sampleRate, masterAttackCoeff, masterReleaseCoeff);
            gatePhases[ch][bi] = GatePhase{sampleRate, 0.0f};
        }

        for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        {
            lfoPhases[bi][k] = 0.0f;
            // A held value in [-1, 1) exists before the first phase wrap, so the Rand shape has
            // something to output from the first sample.
            lfoHeldValues[bi][k] = 2.0f * lfoRandoms[bi][k].nextFloat() - 1.0f;
        }

        bleedBuffers[bi].setSize(kBandChannels, maxBlockSize, false, true, false);
        bleedBuffers[bi].clear();

        // Until a band has processed a block, the display shows its unmodulated parameters.
        display.centerHz[bi].store(params.readCenter(b), std::memory_order_relaxed);
        display.widthPercent[bi].store(params.readWidth(b), std::memory_order_relaxed);

        // The fade starts at its target, so a band whose LFO is already on does not fade in after
        // prepare.
        lfoAmount[bi] = params.readLfoOn(b) ? 1.0f : 0.0f;
    }
}

void MultibandEngine::releaseResources()
{
    // After this, the first bleed each band hears is silence.
    for (auto& b : bleedBuffers)
        b.clear();
}

void MultibandEngine::process(juce::AudioBuffer<float>& buffer, double hostBpm,
                              const EngineParameterSource& params, const BandDisplayValues& display)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int bandChannels = juce::jmin(numChannels, kBandChannels);
    // With no channels there is nothing to process, and no buffer is touched.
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

            // This band's finished output becomes the next band's bleed source, sized like the
            // band buffer.
            bleedBuffers[bi].makeCopyOf(bandBuffer, true);
        }
        else
        {
            // A disabled band adds nothing to the sum and sends no bleed onward.
            bandBuffer.clear();
            bandCleared[bi] = true;
            bleedBuffers[bi].clear();
            display.centerHz[bi].store(params.readCenter(band), std::memory_order_relaxed);
            display.widthPercent[bi].store(params.readWidth(band), std::memory_order_relaxed);
        }
    }

    // Sum of the enabled bands.
    buffer.clear();
    // Only the first two channels are summed; any further channels stay cleared until the blend
    // copies the dry signal into them.
    for (int band = 0; band < kEngineBands; ++band)
        if (!bandCleared[(size_t) band])
            for (int ch = 0; ch < bandChannels; ++ch)
                buffer.addFrom(ch, 0, bandBuffers[(size_t) band], ch, 0, numSamples);

    // The blend comes before the output gain, so the gain scales dry and wet alike.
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
    // For a mono buffer both pointers alias channel 0: the peak is just |L| and only channel 0 is
    // written.
    float* wetR = blendChannels > 1 ? buffer.getWritePointer(1) : wetL;
    const float* dryL = dryBuffer.getReadPointer(0);
    const float* dryR = blendChannels > 1 ? dryBuffer.getReadPointer(1) : dryL;

    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max(std::abs(wetL[i]), std::abs(wetR[i]));
        // The envelope follows the wet peak per sample and persists across blocks, and it sets how
        // far the dry part is ducked.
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

void MultibandEngine::clearBandState(int band)
{
    const auto bi = (size_t) band;
    // Only the filter and grain engines are reset; gate phases, LFO state and the bleed buffers
    // continue.
    bandFilters[bi].reset();
    for (size_t ch = 0; ch < 2; ++ch)
        grainEngines[ch][bi].clearState();
}

void MultibandEngine::processBand(int band, int numSamples, int numChannels, double hostBpm,
                                  const EngineParameterSource& params, const BandDisplayValues& display)
{
    const auto bi = (size_t) band;
    // Settings are read once per block; only the LFO on flag is read again for every sample.
    const BandSettings s = params.readBand(band);

    // A zero-length block advances no state, but the display still follows the parameters.
    if (numSamples == 0)
    {
        display.centerHz[bi].store(s.center, std::memory_order_relaxed);
        display.widthPercent[bi].store(s.width, std::memory_order_relaxed);
        return;
    }

    // Bleed: what the previous band (cyclically) sent. Bands run in order, so bands 1 to 3
    // hear their source's output of this block; band 0 hears band 3's of the last block.
    const auto source = (size_t) ((band + kEngineBands - 1) % kEngineBands);
    // The amount is the source band's setting, not this band's.
    const float bleedAmount = params.readBleedAmount((int) source);
    const auto& bleedSource = bleedBuffers[source];
    // The source must hold at least this block's samples: if band 3's last block was shorter than
    // this one, band 0 hears no bleed.
    const bool bleedActive =
        bleedAmount > 0.001f && bleedSource.getNumSamples() >= numSamples && bleedSource.getNumChannels() > 0;
    const float* bleedL = bleedActive ? bleedSource.getReadPointer(0) : nullptr;
    // A mono bleed source feeds its only channel to both sides.
    const float* bleedR =
        bleedActive ? bleedSource.getReadPointer(bleedSource.getNumChannels() > 1 ? 1 : 0) : nullptr;

    const float fs = (float) sampleRate;
    const float bandGain = decibelsToGain(s.gainDb);
    const bool gateActive = gateIsActive(s.gateOn, s.gateDepth);
    // The gate division index is clamped into the table before lookup.
    const float cycleLength = gateCycleLength(
        kDivisionBeats[(size_t) juce::jlimit(0, kDivisionCount - 1, s.gateDiv)], hostBpm, sampleRate);
    const float sizeMs = grainSizeForBlockMs(s, hostBpm);
    const float lfoRate = lfoRateHz(s, hostBpm);
    const float maxCentre = maximumBandCentre(sampleRate);

    auto& filter = bandFilters[bi];
    auto& grainL = grainEngines[0][bi];
    auto& grainR = grainEngines[1][bi];
    auto& gateL = gatePhases[0][bi];
    auto& gateR = gatePhases[1][bi];
    float* left = bandBuffers[bi].getWritePointer(0);
    float* right = numChannels > 1 ? bandBuffers[bi].getWritePointer(1) : nullptr;

    std::array<float, kEngineLfoTargets> lfoValues{};
    float centre = s.center, width = s.width;
    float finiteness = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float target = params.readLfoOn(band) ? 1.0f : 0.0f;
        // A one-pole fade toward 0 or 1, so toggling the LFO glides rather than steps.
        lfoAmount[bi] += (target - lfoAmount[bi]) * lfoAmountCoeff;

        for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
            lfoValues[k] = advanceLfoTarget(lfoPhases[bi][k], lfoHeldValues[bi][k], lfoRandoms[bi][k],
                                            lfoRate, s.lfoMult[k], s.lfoPhase[k], s.lfoShape, fs);

        // Modulated values are recomputed every sample from the current LFO values and fade
        // amount.
        const auto m = modulate(s, lfoValues, lfoAmount[bi], sizeMs);

        // The centre is capped by maximumBandCentre() for the sample rate before it reaches the
        // filter.
        centre = std::min(m.centre, maxCentre);
        width = m.width;
        filter.setCutoffFrequency(centre);
        filter.setResonance(bandQualityForWidth(width));

        float l = filter.processSample(0, left[i]);
        // A mono band processes only channel 0 of the filter; r is never written back.
        float r = right != nullptr ? filter.processSample(1, right[i]) : 0.0f;

        if (bleedActive)
        {
            l += bleedAmount * bleedL[i];
            r += bleedAmount * bleedR[i];
        }
        // Finiteness is noted after the bleed is added and again after the limiter, so a
        // non-finite value entering at either point is caught.
        noteFiniteness(finiteness, l);
        noteFiniteness(finiteness, r);

        // Band gain is applied after the grains and before the gate and limiter.
        l = grainL.processSample(l, m.sizeMs, m.scatter, m.pitch, s.pitchSpread, m.drive, m.mix, m.density,
                                 m.reverseProbability, s.freeze) *
            bandGain;
        if (right != nullptr)
            r = grainR.processSample(r, m.sizeMs, m.scatter, m.pitch, s.pitchSpread, m.drive, m.mix,
                                     m.density, m.reverseProbability, s.freeze) *
                bandGain;

        if (gateActive)
        {
            l = processGateSample(gateL, l, cycleLength, m.gatePhase, s.gateDepth, s.gateAttack,
                                  s.gateRelease);
            if (right != nullptr)
                r = processGateSample(gateR, r, cycleLength, m.gatePhase, s.gateDepth, s.gateAttack,
                                      s.gateRelease);
        }

        // With the limiter on, softLimit() shapes each sample after the gate.
        if (s.limiterOn)
        {
            l = softLimit(l);
            r = softLimit(r);
        }

        noteFiniteness(finiteness, l);
        noteFiniteness(finiteness, r);
        left[i] = l;
        if (right != nullptr)
            right[i] = r;
    }

    // A band whose signal stopped being finite (an unbounded bleed loop without the limiter,
    // or Inf or NaN from the host) would otherwise stay poisoned until the next prepare:
    // silence this block and start the band's memory afresh.
    if (finiteness != 0.0f)
    {
        // The block is silenced and the band's filter and grain memory start afresh, so a
        // non-finite value does not carry into later blocks.
        bandBuffers[bi].clear();
        clearBandState(band);
    }

    // The display shows the centre and width of the block's last sample.
    display.centerHz[bi].store(centre, std::memory_order_relaxed);
    display.widthPercent[bi].store(width, std::memory_order_relaxed);
}
} // namespace mwref
