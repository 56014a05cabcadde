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

// A gain that holds is applied as one value (1 leaves the samples as they are, 0 clears them);
// one that changed runs its ramp over the block.
void applyBlockGain(BlockRamp& ramp, float gain, juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (!ramp.begin(gain, numSamples))
    {
        if (gain != 1.0f)
            buffer.applyGain(gain);
        return;
    }
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        ramp.applyTo(buffer.getWritePointer(ch), 0, numSamples);
}

// Band 0 hears band 3's output of the last block, any other band its source's of this block.
bool hearsBandBefore(const PlayingBand& p) noexcept
{
    return p.band > 0 && p.bleed.left != nullptr;
}

// The process's shared working memory and whether a call is using it. A call that finds it taken
// works in its engine's own set: claiming never waits.
struct SharedWork
{
    EngineWork work;
    std::atomic<bool> taken{false};
};

// Made by the first engine, on the message thread; kept for the life of the process.
SharedWork& sharedWork()
{
    static SharedWork* const shared = new SharedWork();
    return *shared;
}

// The shared set for one call if it is free, else the engine's own.
class WorkClaim
{
public:
    explicit WorkClaim(EngineWork& own) noexcept
        : shared(sharedWork()),
          claimed(!shared.taken.exchange(true, std::memory_order_acquire)),
          work(claimed ? shared.work : own)
    {
    }
    ~WorkClaim()
    {
        if (claimed)
            shared.taken.store(false, std::memory_order_release);
    }
    WorkClaim(const WorkClaim&) = delete;
    WorkClaim& operator=(const WorkClaim&) = delete;

    EngineWork& get() const noexcept { return work; }

private:
    SharedWork& shared;
    const bool claimed;
    EngineWork& work;
};
} // namespace

MultibandEngine::MultibandEngine() : kernels(&engineKernels())
{
    sharedWork();
}

bool MultibandEngine::isSharedWorkInUse() noexcept
{
    return sharedWork().taken.load(std::memory_order_acquire);
}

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
    // Channels beyond the stereo pair are silenced: they need no storage.
    juce::ignoreUnused(numChannels);

    const float fs = (float) sampleRate;
    masterEnvelope = 0.0f;
    masterAttackCoeff = onePoleCoefficient(fs, 0.01f);
    masterReleaseCoeff = onePoleCoefficient(fs, 0.2f);
    lfoAmountCoeff = onePoleCoefficient(fs, 0.006f);
    inputGain.reset();
    masterMix.reset();
    outputGain.reset();

    for (size_t b = 0; b < (size_t) kEngineBands; ++b)
        bandBuffer(b).setSize(kBandChannels, maxBlockSize, false, true, false);

    for (int b = 0; b < kEngineBands; ++b)
    {
        const auto bi = (size_t) b;
        bands[bi].prepare(sampleRate, masterAttackCoeff, masterReleaseCoeff, lfoAmountCoeff,
                          params.readLfoOn(b));

        bleedBuffer(bi).setSize(kBandChannels, maxBlockSize, false, true, false);
        bleedBuffer(bi).clear();

        display.centerHz[bi].store(params.readCenter(b), std::memory_order_relaxed);
        display.widthPercent[bi].store(params.readWidth(b), std::memory_order_relaxed);
    }
}

void MultibandEngine::releaseResources()
{
    for (size_t b = 0; b < (size_t) kEngineBands; ++b)
        bleedBuffer(b).clear();
}

void MultibandEngine::applyInputGain(juce::AudioBuffer<float>& buffer, float gain) noexcept
{
    applyBlockGain(inputGain, gain, buffer);
}

void MultibandEngine::process(juce::AudioBuffer<float>& buffer, double hostBpm,
                              const EngineParameterSource& params, const BandDisplayValues& display)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int bandChannels = juce::jmin(numChannels, kBandChannels);
    if (numChannels == 0)
        return;
    // Nothing of the bands reaches channels beyond the stereo pair, and what a host left there
    // must not come out.
    for (int ch = kBandChannels; ch < numChannels; ++ch)
        buffer.clear(ch, 0, numSamples);

    // The buffer holds the dry signal (the input after the input gain) until the master blend:
    // every band reads it and writes its own buffer. Sizes within the prepared capacity reuse
    // the existing storage.
    for (size_t b = 0; b < (size_t) kEngineBands; ++b)
        bandBuffer(b).setSize(bandChannels, numSamples, false, false, true);

    const WorkClaim claim(*ownWork);
    EngineWork& work = claim.get();
    PlayingBands playing = beginBands(params, hostBpm, bandChannels, numSamples, work);
    for (int done = 0; done < numSamples; done += kEngineChunk)
        runStretch(buffer, params, playing, done, juce::jmin(kEngineChunk, numSamples - done));
    passBandsOn(playing, params, display);

    applyMasterBlend(playing, buffer, numSamples, params.readMasterMix(), work);

    applyBlockGain(outputGain, decibelsToGain(params.readMasterOutDb()), buffer);
    silenceNonFinite(buffer);
}

PlayingBands MultibandEngine::beginBands(const EngineParameterSource& params, double hostBpm,
                                         int bandChannels, int numSamples, EngineWork& work)
{
    // Each band that plays starts its block with its settings and hears of the band before it:
    // bands 1 to 3 their source's output of this block, band 0 band 3's of the last.
    PlayingBands playing;
    for (int band = 0; band < kEngineBands; ++band)
    {
        const auto bi = (size_t) band;
        playing.enabled[bi] = params.readEnabled(band);
        if (!playing.enabled[bi])
            continue;

        bands[bi].beginBlock(params.readBand(band), hostBpm, bandChannels, numSamples);
        bands[bi].useWorkingMemory(work.grains[2 * bi], work.grains[2 * bi + 1], work.renderRuns);
        auto& p = playing.bands[(size_t) playing.count++];
        p.chain = &bands[bi];
        p.scratch = &work.bands[bi];
        p.band = band;

        const auto source = (size_t) ((band + kEngineBands - 1) % kEngineBands);
        const float amount = params.readBleedAmount((int) source);
        // A source that played this block is read as it plays; a silent one sends nothing.
        const bool sourcePlays = band > 0 && playing.enabled[source];
        const auto& from = sourcePlays ? bandBuffer(source) : bleedBuffer(source);
        if (amount > 0.001f && numSamples > 0 && from.getNumSamples() >= numSamples &&
            from.getNumChannels() > 0 && (band == 0 || sourcePlays))
        {
            p.bleed = {from.getReadPointer(0), from.getReadPointer(from.getNumChannels() > 1 ? 1 : 0),
                       amount};
        }
    }
    return playing;
}

void MultibandEngine::runStretch(const juce::AudioBuffer<float>& buffer, const EngineParameterSource& params,
                                 PlayingBands& playing, int done, int count)
{
    const int numSamples = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() > 1;

    // Phase one, nothing of the audio needed: every band's LFO and controls, then the spawn
    // clocks and the band filters of all bands side by side.
    for (auto& p : playing)
    {
        params.readLfoOnPerSample(p.band, p.scratch->lfoOn.data(), count);
        p.chain->plan(count, *p.scratch);
        auto& out = bandBuffer((size_t) p.band);
        p.left = out.getWritePointer(0) + done;
        p.right = stereo ? out.getWritePointer(1) + done : nullptr;
    }
    // The clocks first: they ask for the capture rings' lines the audio will use, which then
    // arrive while the filters run.
    BandChain::runClocks(playing, count);
    BandChain::filterBands(playing, buffer.getReadPointer(0) + done,
                           stereo ? buffer.getReadPointer(1) + done : nullptr, count);

    // Phase two, the audio in band order; the block ends with its last stretch. A band that hears
    // the band before it waits for that band's output; bands that do not run side by side, so
    // that the chains of their wet envelopes overlap.
    const bool last = done + count == numSamples;
    for (int first = 0, end = 0; first < playing.count; first = end)
    {
        end = first + 1;
        while (end < playing.count && !hearsBandBefore(playing.bands[(size_t) end]))
            ++end;
        for (int b = first; b < end; ++b)
        {
            const auto& p = playing.bands[(size_t) b];
            p.chain->listen(p.left, p.right, count, done, p.bleed, *p.scratch);
        }
        BandChain::followEnvelopes(&playing.bands[(size_t) first], end - first, count);
        for (int b = first; b < end; ++b)
        {
            const auto& p = playing.bands[(size_t) b];
            p.chain->finish(p.left, p.right, count, done, *p.scratch);
            if (last)
            {
                auto& out = bandBuffer((size_t) p.band);
                p.chain->endBlock(out.getWritePointer(0), stereo ? out.getWritePointer(1) : nullptr,
                                  numSamples);
            }
        }
    }
}

void MultibandEngine::passBandsOn(const PlayingBands& playing, const EngineParameterSource& params,
                                  const BandDisplayValues& display)
{
    for (int band = 0; band < kEngineBands; ++band)
    {
        const auto bi = (size_t) band;
        if (playing.enabled[bi])
        {
            // What the band sends on is its output: the two buffers trade places, nothing is copied.
            sending[bi] = (std::uint8_t)(1u - sending[bi]);
            display.centerHz[bi].store(bands[bi].getCentre(), std::memory_order_relaxed);
            display.widthPercent[bi].store(bands[bi].getWidth(), std::memory_order_relaxed);
        }
        else
        {
            bleedBuffer(bi).clear();
            display.centerHz[bi].store(params.readCenter(band), std::memory_order_relaxed);
            display.widthPercent[bi].store(params.readWidth(band), std::memory_order_relaxed);
        }
    }
}

void MultibandEngine::silenceNonFinite(juce::AudioBuffer<float>& buffer) noexcept
{
    // Nothing that is not a finite number may reach the host (a silent sample stands in).
    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer(ch);
        if (!allFinite(data, numSamples))
            for (int i = 0; i < numSamples; ++i)
                if (!std::isfinite(data[i]))
                    data[i] = 0.0f;
    }
}

void MultibandEngine::applyMasterBlend(const PlayingBands& playing, juce::AudioBuffer<float>& buffer,
                                       int numSamples, float mix, EngineWork& work)
{
    const int blendChannels = juce::jmin(buffer.getNumChannels(), kBandChannels);
    if (blendChannels == 0)
        return;

    const bool mixMoves = masterMix.begin(mix, numSamples);
    const auto gains = blendGainsForMix(mix);
    const float depth = duckDepthForBlend(gains.p);
    float* wetL = work.wet[0].data();
    float* wetR = work.wet[blendChannels > 1 ? 1 : 0].data();
    float* followed = work.masterFollowed.data();
    for (int done = 0; done < numSamples; done += kEngineChunk)
    {
        const int count = juce::jmin(kEngineChunk, numSamples - done);
        // The bleed buffers now hold the outputs of the bands that played: the first is copied,
        // the others added in band order (0 + x is x, so no clearing first).
        for (int ch = 0; ch < blendChannels; ++ch)
        {
            float* wet = ch == 0 ? wetL : wetR;
            bool first = true;
            for (const auto& p : playing)
            {
                const float* band = bleedBuffer((size_t) p.band).getReadPointer(ch) + done;
                if (first)
                    std::copy_n(band, count, wet);
                else
                    juce::FloatVectorOperations::add(wet, band, count);
                first = false;
            }
            if (first)
                std::fill_n(wet, count, 0.0f);
        }
        // The envelope is a chain of dependent arithmetic sample by sample: it runs alone and keeps
        // its value at every sample for the blend.
        masterEnvelope = kernels->masterEnvelope(wetL, wetR, count, masterEnvelope, masterAttackCoeff,
                                                 masterReleaseCoeff, followed);

        // A mix that moves takes its gains sample by sample, as the grain engine's do (the same
        // kernel); one that holds gives them once.
        DuckedBlendJob job{};
        job.envelope = followed;
        job.count = count;
        if (mixMoves)
        {
            masterMix.fill(work.mix.data(), done, count);
            kernels->mixGains(work.mix.data(), count, work.mixDry.data(), work.mixWet.data(),
                              work.mixDuckDepth.data());
            job.dryGain = work.mixDry.data();
            job.wetGain = work.mixWet.data();
            job.duckDepth = work.mixDuckDepth.data();
            job.gainsPerSample = true;
        }
        else
        {
            job.dryGain = &gains.dry;
            job.wetGain = &gains.wet;
            job.duckDepth = &depth;
            job.gainsPerSample = false;
        }
        for (int ch = 0; ch < blendChannels; ++ch)
        {
            job.dry = buffer.getWritePointer(ch) + done;
            job.out = buffer.getWritePointer(ch) + done;
            job.wet = ch == 0 ? wetL : wetR;
            kernels->duckedBlend(job);
        }
    }

    // An envelope that has followed a non-finite peak would poison every later block.
    if (!std::isfinite(masterEnvelope))
        masterEnvelope = 0.0f;
}
} // namespace mw
