/*
 * Runs one band of the multiband engine over a block. beginBlock fixes the block's settings, rates
 * and gain ramp, and plan fills the band's BandScratch. The static runClocks and filterBands then
 * serve all playing bands at once, and listen, followEnvelopes and finish render the audio from
 * that scratch. endBlock silences and resets a band that went non-finite. prepare must come first,
 * and setRandomSeed fixes the grain and LFO randomness.
 */
#include "engine/BandChain.h"

#include "engine/EngineMath.h"
#include "engine/OutputStage.h"
#include "engine/RandomSeeds.h"

#include <algorithm>

namespace mw
{
BandChain::BandChain() : kernels(&engineKernels()) {}

// Resets all running state: the filter, the grain engines, both gate phases (to 0 at the new
// rate), the LFO and the gain ramp.
void BandChain::prepare(double newSampleRate, float attackCoeff, float releaseCoeff, float amountCoeff,
                        bool lfoOn)
{
    sampleRate = newSampleRate;
    lfoAmountCoeff = amountCoeff;
    filter.prepare(sampleRate);
    for (auto& g : grains)
        g.prepare(sampleRate, attackCoeff, releaseCoeff);
    for (auto& gate : gates)
        gate = GatePhase{sampleRate, 0.0f};
    lfo.prepare(lfoOn);
    gain.reset();
}

void BandChain::setRandomSeed(std::uint32_t masterSeed, int band)
{
    // Grain seed indices are ch * kEngineBands + band, so each channel and band pair gets its own
    // index. For example, channel 1 of band 2 uses kEngineBands + 2.
    for (size_t ch = 0; ch < grains.size(); ++ch)
        grains[ch].setSeed((std::uint32_t) deriveSeed(masterSeed, ch * kEngineBands + (size_t) band));

    PerTarget<juce::int64> seeds;
    // LFO seed indices start at 100, and band b takes the run starting at 100 + b *
    // kEngineLfoTargets, so no two bands share one.
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        seeds[k] = (juce::int64) deriveSeed(masterSeed, 100 + (size_t) band * kEngineLfoTargets + k);
    lfo.setSeeds(seeds);
}

void BandChain::beginBlock(const BandSettings& s, double bpm, int numChannels, int numSamples) noexcept
{
    settings = s;
    channels = numChannels;
    gain.begin(decibelsToGain(s.gainDb), numSamples);
    gateActive = gateIsActive(s.gateOn, s.gateDepth);
    // gateDiv is clamped into the division table, so an out-of-range setting reads the first or
    // last division rather than going past the array.
    cycleLength = gateCycleLength(kDivisionBeats[(size_t) std::clamp(s.gateDiv, 0, kDivisionCount - 1)], bpm,
                                  sampleRate);
    lfoRate = lfoRateHz(s, bpm);
    grainSizeMs = grainSizeForBlockMs(s, bpm);
    finite = true;
    // What an empty block publishes.
    centre = s.center;
    width = s.width;
}

void BandChain::plan(int n, BandScratch& scratch) noexcept
{
    using T = LfoTarget;
    const float fs = (float) sampleRate;
    auto& m = scratch.modulated;
    LfoStretch stretch;
    stretch.settings = &settings;
    stretch.rateHz = lfoRate;
    stretch.grainSizeMs = grainSizeMs;
    stretch.sampleRate = fs;
    stretch.fadeCoeff = lfoAmountCoeff;
    stretch.lfoOn = scratch.lfoOn.data();
    stretch.numSamples = n;
    stretch.fillSteady = false;
    // fillSteady is false, so while the LFO is steady only sample 0 of each effective array is
    // relied on. The gate offset is copied across below, and the filter and the published centre
    // read sample 0.
    lfo.process(stretch, m, *kernels);
    // The gate reads its phase offset at every sample.
    if (m.steady && gateActive)
        std::fill_n(m.effective[T::gph].begin() + 1, n - 1, m.effective[T::gph][0]);

    // The centre is held below half the sample rate, where the filter is stable. A filter that
    // stands still reads only the first sample's centre and resonance.
    auto& centres = m.effective[T::ctr];
    const auto& widths = m.effective[T::wid];
    const float maxCentre = maximumBandCentre(sampleRate);
    const int filterSamples = m.filterMoves ? n : 1;
    kernels->filterControls(centres.data(), widths.data(), filterSamples, maxCentre,
                            scratch.resonance.data());
    // The published centre and width come from the stretch's last sample: index 63 for n = 64, or
    // index 0 when steady, since later samples are not filled then.
    const auto last = (size_t) (m.steady ? 0 : n - 1);
    centre = std::min(centres[last], maxCentre);
    width = widths[last];

    // These controls point into the scratch's effective arrays. derive turns them into
    // scratch.grains, which the clocks and the audio phase read later.
    const GrainControls controls{m.effective[T::siz].data(),
                                 m.effective[T::sct].data(),
                                 m.effective[T::pit].data(),
                                 m.effective[T::drv].data(),
                                 m.effective[T::mix].data(),
                                 m.effective[T::den].data(),
                                 m.effective[T::rev].data(),
                                 settings.pitchSpread,
                                 settings.freeze,
                                 m.steady};
    scratch.grains.derive(controls, n, fs, *kernels);
}

void BandChain::filterBands(const PlayingBands& playing, const float* inLeft, const float* inRight,
                            int count) noexcept
{
    if (playing.count == 0 || count <= 0)
        return;
    FilterBankJob job{};
    job.count = count;
    job.input[0] = inLeft;
    job.input[1] = inRight != nullptr ? inRight : inLeft;
    job.numBands = playing.count;
    for (int b = 0; b < playing.count; ++b)
    {
        const auto& p = playing.bands[(size_t) b];
        auto& band = job.band[b];
        band.output[0] = p.left;
        band.output[1] = p.right;
        const auto& m = p.scratch->modulated;
        // Each band's filter state and coefficients go into the job. One filterBank call works all
        // the bands, and takeStates then stores each band's advanced state back.
        p.chain->filter.describe(band, count, m.effective[LfoTarget::ctr].data(), p.scratch->resonance.data(),
                                 m.filterMoves, p.scratch->filterCoefficients.data(), *p.chain->kernels);
    }
    playing.bands[0].chain->kernels->filterBank(job);
    for (int b = 0; b < playing.count; ++b)
        playing.bands[(size_t) b].chain->filter.takeStates(job.band[b]);
}

void BandChain::runClocks(const PlayingBands& playing, int count) noexcept
{
    std::array<GrainEngine*, 2 * kEngineBands> engines{};
    std::array<const GrainBlock*, 2 * kEngineBands> blocks{};
    int n = 0;
    // Each channel of each playing band becomes one engine entry, paired with its band's
    // GrainBlock, which both channels share.
    for (const auto& p : playing)
    {
        for (int ch = 0; ch < p.chain->channels; ++ch)
        {
            engines[(size_t) n] = &p.chain->grains[(size_t) ch];
            blocks[(size_t) n] = &p.scratch->grains;
            ++n;
        }
    }
    // All the clocks run before any prefetch, so every engine's stretch is known before it asks
    // for its capture lines.
    GrainEngine::runClocks(engines.data(), blocks.data(), n, count);
    for (int e = 0; e < n; ++e)
        engines[(size_t) e]->prefetchStretch(count);
}

void BandChain::listen(float* left, float* right, int n, int offset, const BleedInput& bleed,
                       const BandScratch& scratch) noexcept
{
    // Bleed from the previous band, before the grain engines and past this band's filter.
    if (bleed.left != nullptr)
    {
        for (int i = 0; i < n; ++i)
            left[i] += bleed.amount * bleed.left[offset + i];
        if (right != nullptr)
            for (int i = 0; i < n; ++i)
                right[i] += bleed.amount * bleed.right[offset + i];
    }
    // This check comes after the bleed, so a non-finite bleed marks this band. Once finite is
    // false, the && skips further scans for the block.
    finite = finite && allFinite(left, n) && (right == nullptr || allFinite(right, n));

    grains[0].listen(left, n, scratch.grains);
    if (right != nullptr)
        grains[1].listen(right, n, scratch.grains);
}

void BandChain::followEnvelopes(const PlayingBand* first, int count, int n) noexcept
{
    std::array<GrainEngine*, 2 * kEngineBands> engines{};
    int e = 0;
    // A mono band adds only its left engine; whether the output has a right channel decides this.
    for (const PlayingBand* p = first; p != first + count; ++p)
    {
        engines[(size_t) e++] = &p->chain->grains[0];
        if (p->right != nullptr)
            engines[(size_t) e++] = &p->chain->grains[1];
    }
    GrainEngine::followEnvelopes(engines.data(), e, n);
}

void BandChain::finish(float* left, float* right, int n, int offset, const BandScratch& scratch) noexcept
{
    const auto& s = settings;
    const auto& m = scratch.modulated;

    grains[0].blend(left, left, n, scratch.grains);
    if (right != nullptr)
        grains[1].blend(right, right, n, scratch.grains);

    // The gate's phases. The channels' advance alike, so they are worked once unless mono has
    // left the right one behind.
    alignas(32) std::array<float, kEngineChunk> phases[2];
    const float* channelPhases[2] = {phases[0].data(), phases[0].data()};
    if (gateActive)
    {
        // together is read before the left gate advances. Equal phases let the right copy the
        // advanced phase and share the left's buffer. In mono, gates[1] does not advance, so after
        // mono play the phases differ and stereo works each channel separately.
        const bool together = right != nullptr && gates[0].phase == gates[1].phase;
        advanceGate(gates[0], cycleLength, phases[0].data(), n);
        if (together)
        {
            gates[1].phase = gates[0].phase;
        }
        else if (right != nullptr)
        {
            advanceGate(gates[1], cycleLength, phases[1].data(), n);
            channelPhases[1] = phases[1].data();
        }
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        float* x = ch == 0 ? left : right;
        if (x == nullptr)
            continue;
        // A gain of 1 (0 dB) leaves every sample as it is.
        if (gain.moves())
        {
            gain.applyTo(x, offset, n);
        }
        else if (const float g = gain.target(); g != 1.0f)
        {
            for (int i = 0; i < n; ++i)
                x[i] *= g;
        }
        // The gate reads an offset at every sample from the gph array, which plan filled out in
        // full even when steady.
        if (gateActive)
            kernels->stutterGate(x, channelPhases[ch], m.effective[LfoTarget::gph].data(), n, s.gateDepth,
                                 s.gateAttack, s.gateRelease);
        if (s.limiterOn)
            kernels->softLimit(x, n);
        finite = finite && allFinite(x, n);
    }
}

void BandChain::endBlock(float* left, float* right, int numSamples) noexcept
{
    // A band whose signal stopped being finite (an unbounded bleed loop without the limiter, or
    // Inf or NaN from the host) would otherwise stay poisoned until the next prepare: silence
    // this block and start the band's memory afresh.
    if (!finite)
    {
        // The whole block is zeroed, including stretches that were finite.
        std::fill_n(left, numSamples, 0.0f);
        if (right != nullptr)
            std::fill_n(right, numSamples, 0.0f);
        filter.reset();
        for (auto& g : grains)
            g.clearState();
        finite = true;
    }
}
} // namespace mw
