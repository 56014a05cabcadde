/*
 * Exercises the multiband engine's processing chain end to end. Each test builds a Harness, which
 * prepares a MultibandEngine with fixed parameter values and a display sink. The test then feeds
 * the engine seeded noise or a tone, block after block. Results are checked against independent
 * references: a ReferenceFilter for each band's filtering, closed-form gain and crossfade formulas
 * for the master stage, and a twin engine for gain ramps. Bleed, ramps, LFOs and grain positions
 * carry state from one process call to the next, so every check depends on the order in which
 * blocks are processed.
 */
#include "engine/BandFilter.h"
#include "engine/EngineMath.h"
#include "engine/MultibandEngine.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>

using namespace mw;

namespace
{
// The engine driven directly, with fixed parameter values.
struct Harness
{
    // Bands are muted, the seed is set and prepare runs last, so the prepare sees these values.
    // Tests that later change something prepare reads, such as LFO settings, call prepare again.
    explicit Harness(double rate = 48000.0, int block = 256, int channels = 2, std::uint32_t seed = 1)
        : sampleRate(rate),
          blockSize(block)
    {
        // Plain pass-through bands unless a test asks for more: no grains heard, no LFO.
        for (auto& b : params.bands)
            b.mix = 0.0f;
        engine.setRandomSeed(seed);
        prepare(channels);
    }

    // Passing params to prepare lets the engine take starting values from them. The LFO test shows
    // this: prepare jumps the LFO amount straight to the switch position.
    void prepare(int channels) { engine.prepare(sampleRate, blockSize, channels, params, display); }

    // The tempo defaults to 120 bpm. The buffer is processed in place, so callers keep a copyOf
    // the input for comparison.
    void process(juce::AudioBuffer<float>& buffer, double bpm = 120.0)
    {
        engine.process(buffer, bpm, params, display);
    }

    // All bands are disabled first, then only the listed indices are enabled. An empty list leaves
    // every band off. Indices are not checked and must be below kEngineBands.
    void enableOnly(std::initializer_list<int> bands)
    {
        for (auto& b : params.bands)
            b.enabled = false;
        for (int b : bands)
            params.bands[(size_t) b].enabled = true;
    }

    double sampleRate;
    int blockSize;
    FixedParameterSource params;
    // These atomics receive each band's published centre and width through display. Tests read
    // them with load() after a process or prepare.
    std::array<std::atomic<float>, kEngineBands> centres{}, widths{};
    // display is built from centres and widths, so it must be declared after them, because members
    // are initialised in declaration order.
    BandDisplayValues display{centres, widths};
    MultibandEngine engine;
};

// An independent band-pass filter with a band's fixed centre and width, as the band uses it.
struct ReferenceFilter
{
    // Prepared for up to 4096 samples and two channels. The width goes through the engine's own
    // bandQualityForWidth, so the resonance is the same float the band computes and the exact
    // ASSERT_EQ comparisons can hold.
    ReferenceFilter(double rate, float centre, float width)
    {
        filter.prepare({rate, 4096, 2});
        filter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
        cutoff = centre;
        q = bandQualityForWidth(width);
    }

    // One reference object is kept across blocks, so its state runs on like the band's filter.
    // Cutoff and resonance are reapplied before every sample.
    float process(int channel, float x)
    {
        filter.setCutoffFrequency(cutoff);
        filter.setResonance(q);
        return filter.processSample(channel, x);
    }

    juce::dsp::StateVariableTPTFilter<float> filter;
    float cutoff, q;
};

// Each sample is uniform in [-amplitude, amplitude). The same seed always gives the same buffer,
// which lets twin engines share input. A zero sample count gives an empty buffer.
juce::AudioBuffer<float> noise(int channels, int samples, int seed, float amplitude = 0.1f)
{
    juce::AudioBuffer<float> b(channels, samples);
    juce::Random r(seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample(ch, i, (r.nextFloat() * 2.0f - 1.0f) * amplitude);
    return b;
}

juce::AudioBuffer<float> copyOf(const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> c;
    c.makeCopyOf(b);
    return c;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Bleed

TEST(EngineChain, BleedLowMidHearsLowsOutputOfTheSameBlock)
{
    // Low's output for a block must already be in its bleed buffer when LowMid runs, so LowMid's
    // output equals its filtered input plus 0.9 times Low's output of the same block. The limiter
    // is off so nothing rescales the sum.
    Harness h;
    h.enableOnly({0, 1});
    h.params.bands[0].bleed = 0.9f;
    h.params.limiterOn = false;
    // The expected value adds the bleed after the reference filter, so the filter is fed only the
    // raw input, just as the band's filter is.
    ReferenceFilter lowMid(h.sampleRate, 1000.0f, 50.0f);

    for (int block = 0; block < 3; ++block)
    {
        auto buffer = noise(2, 256, block);
        const auto input = copyOf(buffer);
        h.process(buffer);
        const auto& low = h.engine.getBleedBuffer(0);
        const auto& out = h.engine.getBleedBuffer(1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(out.getSample(ch, i),
                          lowMid.process(ch, input.getSample(ch, i)) + 0.9f * low.getSample(ch, i))
                    << block << "/" << ch << "/" << i;
    }
}

// High feeds Low across the block boundary. Low's output is its filtered input plus 0.5 times
// High's output from the previous block, and block 0 has nothing to receive.
TEST(EngineChain, BleedLowHearsHighOneBlockLater)
{
    Harness h;
    h.enableOnly({0, 3});
    h.params.bands[3].bleed = 0.5f;
    h.params.limiterOn = false;
    ReferenceFilter low(h.sampleRate, 200.0f, 50.0f);

    juce::AudioBuffer<float> previousHigh(2, 256);
    previousHigh.clear(); // nothing before the first block
    for (int block = 0; block < 3; ++block)
    {
        auto buffer = noise(2, 256, 10 + block);
        const auto input = copyOf(buffer);
        h.process(buffer);
        const auto& lowOut = h.engine.getBleedBuffer(0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(lowOut.getSample(ch, i),
                          low.process(ch, input.getSample(ch, i)) +
                              (block == 0 ? 0.0f : 0.5f * previousHigh.getSample(ch, i)))
                    << block << "/" << ch << "/" << i;
        // The copy is taken after the comparisons and before the next process call, which
        // overwrites High's bleed buffer.
        previousHigh.makeCopyOf(h.engine.getBleedBuffer(3));
    }
}

TEST(EngineChain, BleedNoLowBleedInTheFirstLongerBlockButTheOtherLinksAreUnaffected)
{
    // The harness is prepared for 512-sample blocks, so the second, longer block is allowed while
    // High's stored output still holds only 256 samples.
    Harness h(48000.0, 512);
    h.params.bands[3].bleed = 0.9f;
    h.params.bands[0].bleed = 0.9f;
    h.params.limiterOn = false;
    ReferenceFilter low(h.sampleRate, 200.0f, 50.0f), lowMid(h.sampleRate, 1000.0f, 50.0f);

    auto first = noise(2, 256, 1);
    const auto firstInput = copyOf(first);
    h.process(first);
    // Both reference filters run over the first block so their state matches the bands' before the
    // 512-sample block. Only channel 0 is compared.
    for (int i = 0; i < 256; ++i)
    {
        low.process(0, firstInput.getSample(0, i));
        lowMid.process(0, firstInput.getSample(0, i));
    }

    auto second = noise(2, 512, 2);
    const auto input = copyOf(second);
    h.process(second);
    for (int i = 0; i < 512; ++i)
    {
        // High's stored output is 256 samples long: Low gets nothing.
        ASSERT_EQ(h.engine.getBleedBuffer(0).getSample(0, i), low.process(0, input.getSample(0, i))) << i;
        // LowMid still hears Low of this block.
        ASSERT_EQ(h.engine.getBleedBuffer(1).getSample(0, i),
                  lowMid.process(0, input.getSample(0, i)) +
                      0.9f * h.engine.getBleedBuffer(0).getSample(0, i))
            << i;
    }
}

TEST(EngineChain, BleedSilentSourcesAndTinyAmountsSendNothing)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> enabled;
        float lowBleed, highBleed;
    };
    // In the first case High is disabled, so Low hears nothing even at bleed 0.9. In the second
    // case High is enabled, and a bleed of 0.001 must count as off. Either way Low's channel 1
    // output must equal the plain filtered input.
    const Case cases[] = {
        {"only Low enabled, fed by disabled High", {0}, 0.9f, 0.9f},
        {"Bleed at 0.001 is off", {0, 3}, 0.0f, 0.001f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Harness h;
        h.enableOnly(c.enabled);
        h.params.bands[0].bleed = c.lowBleed;
        h.params.bands[3].bleed = c.highBleed;
        h.params.limiterOn = false;
        ReferenceFilter low(h.sampleRate, 200.0f, 50.0f);
        for (int block = 0; block < 3; ++block)
        {
            auto buffer = noise(2, 256, block);
            const auto input = copyOf(buffer);
            h.process(buffer);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(h.engine.getBleedBuffer(0).getSample(1, i), low.process(1, input.getSample(1, i)));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Master stage

TEST(EngineChain, MasterStageMixZeroGivesTheDrySignalTimesTheOutputGain)
{
    Harness h;
    // Every band gets full mix and a density of 300, so the bands produce grains. With masterMix
    // at 0 the output must still be exactly input times the -6 dB gain, sample for sample, over 20
    // blocks.
    for (auto& b : h.params.bands)
        b.mix = 1.0f, b.density = 300.0f; // loud grains that must not be heard
    h.params.masterMix = 0.0f;
    h.params.masterOutDb = -6.0f;
    const float gain = decibelsToGain(-6.0f);
    for (int block = 0; block < 20; ++block)
    {
        auto buffer = noise(2, 256, block, 0.5f);
        const auto input = copyOf(buffer);
        h.process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), input.getSample(ch, i) * gain);
    }
}

// At full master mix the output must equal the sum of the four bands' bleed buffers to within
// 1e-6, so the master stage adds nothing besides that sum here.
TEST(EngineChain, MasterStageMixOneGivesPracticallyTheWetSum)
{
    Harness h;
    h.params.masterMix = 1.0f;
    auto buffer = noise(2, 256, 3, 0.5f);
    const auto input = copyOf(buffer);
    h.process(buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
        {
            float wet = 0.0f;
            for (int b = 0; b < 4; ++b)
                wet += h.engine.getBleedBuffer(b).getSample(ch, i);
            ASSERT_NEAR(buffer.getSample(ch, i), wet, 1e-6f);
        }
    juce::ignoreUnused(input);
}

TEST(EngineChain, MasterStageAllBandsOffGivesTheDryPartOfTheCrossfade)
{
    Harness h;
    h.enableOnly({});
    h.params.masterMix = 0.3f;
    h.params.masterOutDb = 3.0f;
    // 1.5707964 is pi/2 in float. At mix 0.3 the dry gain is cos(0.471), about 0.891.
    // ASSERT_FLOAT_EQ allows a few ULPs, since the product may be formed in another order.
    const float c = std::cos(0.3f * 1.5707964f);
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = noise(2, 256, block, 0.5f);
        const auto input = copyOf(buffer);
        h.process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_FLOAT_EQ(buffer.getSample(ch, i), c * input.getSample(ch, i) * decibelsToGain(3.0f));
    }
    // With no band enabled there is no wet signal, so the master envelope never rises from zero.
    EXPECT_EQ(h.engine.getMasterEnvelope(), 0.0f);
}

TEST(EngineChain, MasterStageLoudWetSignalDucksTheDryPart)
{
    Harness h;
    h.params.masterMix = 0.5f;
    h.params.limiterOn = false;
    h.enableOnly({1});
    juce::AudioBuffer<float> buffer(2, 256);
    float lastPeak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(ch, i,
                                 std::sin(6.2831853f * 1000.0f * (float) (block * 256 + i) / 48000.0f));
        h.process(buffer);
        lastPeak = buffer.getMagnitude(0, 256);
    }
    // A full-scale tone in LowMid's band keeps the envelope above 2/3: the dry part at mix
    // 0.5 is down by 80 %, so dry 0.707 x 0.2 plus wet 0.707 x 1 stays below 0.9.
    EXPECT_GT(h.engine.getMasterEnvelope(), 2.0f / 3.0f);
    EXPECT_LT(lastPeak, 0.9f);
}

TEST(EngineChain, MasterStagePrepareComputesTheCoefficients)
{
    // At 44.1 kHz the attack coefficient is 1 - exp(-1/441), about 0.00227. Release uses a 200 ms
    // time constant, and the LFO amount a 6 ms one.
    Harness h(44100.0);
    const float fs = 44100.0f;
    EXPECT_FLOAT_EQ(h.engine.getMasterAttackCoeff(), 1.0f - std::exp(-1.0f / (fs * 0.01f)));
    EXPECT_FLOAT_EQ(h.engine.getMasterReleaseCoeff(), 1.0f - std::exp(-1.0f / (fs * 0.2f)));
    EXPECT_FLOAT_EQ(h.engine.getLfoAmountCoeff(), 1.0f - std::exp(-1.0f / (fs * 0.006f)));

    // Before any prepare the engine holds fixed defaults rather than rate-dependent values.
    MultibandEngine fresh;
    EXPECT_EQ(fresh.getMasterAttackCoeff(), 0.01f);
    EXPECT_EQ(fresh.getMasterReleaseCoeff(), 0.001f);
}

TEST(EngineChain, MasterStageLimiterBoundsEveryBand)
{
    Harness h;
    // A +24 dB band gain on full-scale noise with the widest width drives every band far above 1.
    // Each bleed buffer is then checked after the limiter.
    for (auto& b : h.params.bands)
        b.gainDb = 24.0f, b.width = 100.0f;
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        auto buffer = noise(2, 256, block, 1.0f);
        h.process(buffer);
        for (int b = 0; b < 4; ++b)
            peak = std::max(peak, h.engine.getBleedBuffer(b).getMagnitude(0, 256));
    }
    EXPECT_LE(peak, 1.0f); // in single precision the knee reaches 1.0 for very large inputs
    // The lower bound shows the limiter lets loud material through near full scale instead of
    // silencing it.
    EXPECT_GT(peak, 0.9f);
}

// Channels beyond the stereo pair: the bands never reach them, so nothing comes out there.
TEST(EngineChain, MasterStageChannelsBeyondTheStereoPairAreSilent)
{
    // Four channels are prepared, and a -3 dB output gain ensures a gain is applied to every
    // channel the engine touches.
    Harness h(48000.0, 256, 4);
    h.params.masterOutDb = -3.0f;
    for (int block = 0; block < 3; ++block)
    {
        auto buffer = noise(4, 256, block, 0.5f);
        h.process(buffer);
        for (int ch = 2; ch < 4; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(buffer.getSample(ch, i), 0.0f) << block << "/" << ch << "/" << i;
        EXPECT_GT(buffer.getMagnitude(0, 0, 256), 0.0f);
        EXPECT_GT(buffer.getMagnitude(1, 0, 256), 0.0f);
    }
}

// ---------------------------------------------------------------------------------------
// Values that change between blocks

namespace
{
// A gain of the engine: where it is set and where its effect is seen (the engine's output or a
// band's).
struct GainUnderTest
{
    // The name is shown through SCOPED_TRACE when a check fails.
    const char* name;
    // This writes the gain in dB into the moving engine's parameters only. The twin keeps its
    // default.
    std::function<void(FixedParameterSource&, float dB)> set;
    // This returns the samples where the gain shows: the processed buffer for the output gain, or
    // band 1's bleed buffer for the LowMid gain.
    std::function<const float*(const Harness&, const juce::AudioBuffer<float>& output, int channel)> seen;
};

// The gain applied at each sample of a block that followed one ending on `from` (a straight
// line reaching `to` on the block's last sample), in double precision.
double onTheLine(double from, double to, int i, int numSamples)
{
    // Example: going from 0.5 to 1.0 over 256 samples, i = 0 gives 1 - 0.5 * 255/256, about 0.502,
    // and i = 255 gives exactly 1.0. The line therefore never produces `from` itself; each sample
    // moves by (to - from)/numSamples.
    return to + (from - to) * (double) (numSamples - 1 - i) / (double) numSamples;
}
} // namespace

// One engine's gain moves while a twin's stays at 0 dB, both fed the same noise: the first gives
// the twin's signal times the gain it applied. A block whose gain changed runs from the value the
// last block ended on in a straight line to the new one, reached exactly on its last sample; a
// block whose gain holds is the twin's signal times that gain, bit for bit, as a constant gain
// has always been applied; so is the first block after a prepare (nothing to ramp from).
TEST(EngineChain, RampsAChangedGainRunsInAStraightLineThenHoldsExactly)
{
    const GainUnderTest gains[] = {
        {"output gain", [](FixedParameterSource& p, float dB) { p.masterOutDb = dB; },
         [](const Harness&, const juce::AudioBuffer<float>& out, int ch) { return out.getReadPointer(ch); }},
        {"LowMid gain", [](FixedParameterSource& p, float dB) { p.bands[1].gainDb = dB; },
         [](const Harness& h, const juce::AudioBuffer<float>&, int ch) {
             return h.engine.getBleedBuffer(1).getReadPointer(ch);
         }},
    };
    struct Step
    {
        float dB;
        int numSamples;
        bool prepareFirst;
        const char* what;
    };
    // The 1500-sample step fits because both harnesses are prepared for 2048-sample blocks. The
    // empty block sets 6 dB but has no samples to carry it.
    const Step steps[] = {
        {-6.0f, 256, false, "the first block after a prepare"},
        {-18.0f, 256, false, "a change"},
        {-18.0f, 256, false, "the value held"},
        {6.0f, 0, false, "an empty block with another value"},
        {-18.0f, 256, false, "back to the value the last block with samples ended on"},
        {-12.0f, 1500, false, "a change over a block longer than the engine's stretch"},
        {-100.0f, 256, false, "a change to silence"},
        {-100.0f, 256, false, "silence held"},
        {-6.0f, 256, true, "the first block after a new prepare"},
    };

    for (const auto& gain : gains)
    {
        SCOPED_TRACE(gain.name);
        Harness moving(48000.0, 2048), twin(48000.0, 2048);
        // previous starts at 0, but prepared is true, so the first block is never treated as a
        // ramp.
        float previous = 0.0f; // the gain the last block with samples ended on
        bool prepared = true;
        int seed = 0;
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.what);
            gain.set(moving.params, step.dB);
            if (step.prepareFirst)
            {
                moving.prepare(2);
                twin.prepare(2);
                prepared = true;
            }
            // The seed advances even for empty blocks, and both engines always get identical
            // noise.
            auto a = noise(2, step.numSamples, ++seed);
            auto b = copyOf(a);
            moving.process(a);
            twin.process(b);
            // An empty block leaves previous untouched. The 6 dB it set is never applied, so the
            // next -18 dB block counts as unchanged and must not ramp.
            if (step.numSamples == 0)
                continue;

            const float to = decibelsToGain(step.dB);
            // A ramp is expected only when the engine has processed samples since the last prepare
            // and the target gain differs from the value the last block ended on.
            const bool ramps = !prepared && to != previous;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* x = gain.seen(moving, a, ch);
                const float* y = gain.seen(twin, b, ch);
                const int n = step.numSamples;
                for (int i = 0; i < n; ++i)
                {
                    if (ramps)
                    {
                        const double expected = (double) y[i] * onTheLine(previous, to, i, n);
                        // The tolerance is relative, 1e-6 of the twin's sample, plus a tiny
                        // absolute term so a zero sample still passes.
                        ASSERT_NEAR(x[i], expected, 1e-6 * (double) std::abs(y[i]) + 1e-12) << ch << "/" << i;
                    }
                    else
                    {
                        ASSERT_EQ(x[i], y[i] * to) << ch << "/" << i;
                    }
                }
                // Whether or not it ramped, the block must land exactly on the new gain at its
                // last sample.
                ASSERT_EQ(x[n - 1], y[n - 1] * to) << "the last sample of the block, " << ch;
                if (step.dB <= -100.0f)
                {
                    // This requires -100 dB to map to a gain of exactly zero, reached by the end
                    // of the block.
                    ASSERT_EQ(x[n - 1], 0.0f);
                }
            }
            previous = to;
            prepared = false;
        }
    }
}

// With every band off the output is the dry part of the crossfade, cos(mix x pi / 2) times the
// input. A changed mix moves that gain sample by sample along the crossfade from the mix the last
// block ended on; a held one applies it as one value.
TEST(EngineChain, RampsAChangedMasterMixCrossfadesSampleBySample)
{
    Harness h;
    h.enableOnly({});
    // These are master mix values. Block 0 follows the prepare, block 1 changes 0.2 to 0.7, and
    // block 2 holds 0.7.
    const float dryAt[] = {0.2f, 0.7f, 0.7f};
    for (int block = 0; block < 3; ++block)
    {
        h.params.masterMix = dryAt[block];
        auto buffer = noise(2, 256, block);
        const auto input = copyOf(buffer);
        h.process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const float x = input.getSample(ch, i);
                if (block == 1)
                {
                    // The mix moves along the straight line, and the cosine is taken of each
                    // interpolated mix. The dry gain therefore follows the crossfade curve, not a
                    // straight line between the two gains.
                    const double mix = onTheLine(0.2, 0.7, i, 256);
                    ASSERT_NEAR(buffer.getSample(ch, i), (double) x * std::cos(mix * 1.5707963267948966),
                                1e-6 * (double) std::abs(x) + 1e-12)
                        << ch << "/" << i;
                }
                else
                {
                    // Blocks without a change must match blendGainsForMix's dry gain exactly,
                    // applied as one value.
                    ASSERT_EQ(buffer.getSample(ch, i), blendGainsForMix(dryAt[block]).dry * x)
                        << block << "/" << ch << "/" << i;
                }
            }
    }
}

// ---------------------------------------------------------------------------------------
// Band state and publishing

TEST(EngineChain, BandStateADisabledBandStandsStillAndResumes)
{
    Harness h;
    auto& low = h.params.bands[0];
    low.mix = 0.5f;
    low.density = 50.0f;
    low.gateOn = true;
    low.lfoOn = true;
    low.lfoDepth[LfoTarget::ctr] = 1.0f;
    // Preparing again makes the engine take the LFO settings made after the harness's first
    // prepare.
    h.prepare(2);

    for (int block = 0; block < 10; ++block)
    {
        auto buffer = noise(2, 256, block);
        h.process(buffer);
    }
    // The accessors are indexed as (channel, band), as the mono test's use of channels 0 and 1
    // shows.
    const auto& grains = h.engine.getGrainEngine(0, 0);
    const int writePosition = grains.getWritePosition();
    const float gatePhase = h.engine.getGatePhase(1, 0).phase;
    const float lfoPhase = h.engine.getLfoPhase(0, LfoTarget::ctr);
    const float voicePosition = grains.getVoice(0).position;
    // 2560 is 10 blocks of 256 samples, so the grain buffer's write position advances once per
    // sample.
    EXPECT_EQ(writePosition, 2560);

    // While Low is disabled for five blocks, its write position, gate phase, LFO phase and first
    // voice position must all stay exactly where they stopped, and its bleed buffer must be
    // silent.
    low.enabled = false;
    for (int block = 0; block < 5; ++block)
    {
        auto buffer = noise(2, 256, 100 + block);
        h.process(buffer);
    }
    EXPECT_EQ(grains.getWritePosition(), writePosition);
    EXPECT_EQ(h.engine.getGatePhase(1, 0).phase, gatePhase);
    EXPECT_EQ(h.engine.getLfoPhase(0, LfoTarget::ctr), lfoPhase);
    EXPECT_EQ(grains.getVoice(0).position, voicePosition);
    EXPECT_EQ(h.engine.getBleedBuffer(0).getMagnitude(0, 256), 0.0f);

    low.enabled = true;
    auto buffer = noise(2, 256, 200);
    h.process(buffer);
    // The band resumes from the stored position: one block later it is exactly 256 further on, and
    // the LFO phase moves again.
    EXPECT_EQ(grains.getWritePosition(), writePosition + 256);
    EXPECT_NE(h.engine.getLfoPhase(0, LfoTarget::ctr), lfoPhase);
}

TEST(EngineChain, BandStateMonoLeavesTheRightChainUntouched)
{
    // A mono harness: only the channel 0 chain of each band should advance.
    Harness h(48000.0, 256, 1);
    for (auto& b : h.params.bands)
        b.gateOn = true;
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = noise(1, 256, block);
        h.process(buffer);
        ASSERT_EQ(buffer.getNumChannels(), 1);
    }
    for (int b = 0; b < 4; ++b)
    {
        // 1024 is four blocks of 256 samples. Channel 1's grain buffers and gates (enabled for all
        // bands) must stay at zero.
        EXPECT_EQ(h.engine.getGrainEngine(0, b).getWritePosition(), 1024);
        EXPECT_EQ(h.engine.getGrainEngine(1, b).getWritePosition(), 0);
        EXPECT_GT(h.engine.getGatePhase(0, b).phase, 0.0f);
        EXPECT_EQ(h.engine.getGatePhase(1, b).phase, 0.0f);
        EXPECT_EQ(h.engine.getBleedBuffer(b).getNumChannels(), 1);
    }
}

TEST(EngineChain, BandStateEmptyBlockPublishesRawValuesAndBreaksOnlyTheHighToLowLink)
{
    Harness h;
    h.params.bands[3].bleed = 0.9f;
    h.params.bands[0].bleed = 0.9f;
    h.params.limiterOn = false;
    h.params.bands[1].lfoOn = true;
    h.params.bands[1].lfoDepth[LfoTarget::ctr] = 1.0f;
    h.params.bands[1].lfoPhase[LfoTarget::ctr] = 0.25f; // sine near its peak: about two octaves up
    h.prepare(2);
    ReferenceFilter low(h.sampleRate, 200.0f, 50.0f);

    auto first = noise(2, 256, 1);
    const auto firstInput = copyOf(first);
    h.process(first);
    for (int i = 0; i < 256; ++i)
        low.process(0, firstInput.getSample(0, i));
    // With depth 1 and phase 0.25, LowMid's published centre is pushed well above its 1000 Hz knob
    // value.
    EXPECT_GT(h.centres[1].load(), 3000.0f);

    const int writePosition = h.engine.getGrainEngine(0, 2).getWritePosition();
    // A zero-sample block publishes the raw knob centre, leaves the grain buffers where they were,
    // and empties every bleed buffer.
    juce::AudioBuffer<float> empty(2, 0);
    h.process(empty);
    EXPECT_EQ(h.centres[1].load(), 1000.0f); // the raw knob value
    EXPECT_EQ(h.engine.getGrainEngine(0, 2).getWritePosition(), writePosition);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(h.engine.getBleedBuffer(b).getNumSamples(), 0);

    // Because High's stored output now has zero samples, Low gets no bleed from High in this
    // block. High's own buffer is back to 256 samples afterwards.
    auto next = noise(2, 256, 2);
    const auto input = copyOf(next);
    h.process(next);
    for (int i = 0; i < 256; ++i)
    {
        // Low: no bleed from High this once. LowMid: Low's output of this block as usual.
        ASSERT_EQ(h.engine.getBleedBuffer(0).getSample(0, i), low.process(0, input.getSample(0, i))) << i;
    }
    EXPECT_EQ(h.engine.getBleedBuffer(3).getNumSamples(), 256);
}

TEST(EngineChain, BandStatePublishedCentreIsTheHeldOne)
{
    Harness h(32000.0);
    h.params.bands[2].center = 20000.0f;
    h.params.bands[2].width = 0.1f;
    auto buffer = noise(2, 256, 1);
    h.process(buffer);
    // At 32 kHz a 20 kHz knob is held at 15680 Hz, which is 0.49 of the sample rate. The published
    // value is that held centre, while the width is published unchanged.
    EXPECT_FLOAT_EQ(h.centres[2].load(), 15680.0f);
    EXPECT_FLOAT_EQ(h.widths[2].load(), 0.1f);

    // Reprocessing the same buffer with the band disabled switches the display back to the knob
    // value.
    h.params.bands[2].enabled = false;
    h.process(buffer);
    EXPECT_EQ(h.centres[2].load(), 20000.0f); // a disabled band shows its knob
}

TEST(EngineChain, BandStateLfoFadesInOverAFewMilliseconds)
{
    Harness h;
    // The amount starts at zero because the LFO was off at prepare.
    EXPECT_EQ(h.engine.getLfoAmount(0), 0.0f);
    h.params.bands[0].lfoOn = true;
    juce::AudioBuffer<float> buffer(2, 48);
    buffer.clear();
    h.process(buffer); // 1 ms
    const float afterOneMs = h.engine.getLfoAmount(0);
    // The amount is smoothed per sample with a 6 ms time constant. After 48 samples (1 ms at 48
    // kHz) it reaches 1 - exp(-48/288) = 1 - exp(-1/6), about 0.154.
    EXPECT_NEAR(afterOneMs, 1.0f - std::exp(-1.0f / 6.0f), 1e-3f);
    for (int block = 0; block < 30; ++block)
        h.process(buffer);
    // The total time is 31 ms, over five time constants, so exp(-31/6), about 0.006, remains.
    EXPECT_GT(h.engine.getLfoAmount(0), 0.99f);

    // Preparing jumps straight to the switch position.
    h.params.bands[1].lfoOn = true;
    h.prepare(2);
    EXPECT_EQ(h.engine.getLfoAmount(1), 1.0f);
}

// ---------------------------------------------------------------------------------------
// Never anything but finite numbers

TEST(EngineChain, FiniteAnUnboundedBleedLoopWithoutTheLimiterStaysFinite)
{
    Harness h(48000.0, 512);
    h.params.limiterOn = false;
    // Every band bleeds 0.9 into the next at +24 dB with the limiter off, so the Low, LowMid and
    // High links feed back without bound.
    for (auto& b : h.params.bands)
    {
        b.gainDb = 24.0f;
        b.bleed = 0.9f;
        b.width = 100.0f;
    }
    float largest = 0.0f;
    // This runs about 10 s of audio: 937 blocks of 512 samples.
    for (int block = 0; block < 48000 * 10 / 512; ++block)
    {
        auto buffer = noise(2, 512, block, 0.5f);
        h.process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float y = buffer.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(y)) << block;
                largest = std::max(largest, std::abs(y));
            }
    }
    // The output must exceed 1e30 and still stay finite, showing that growth is held short of
    // infinity rather than never happening.
    EXPECT_GT(largest, 1e30f); // the loop really ran away
}

TEST(EngineChain, FiniteABandRecoversFromANonFiniteInput)
{
    Harness h;
    for (int block = 0; block < 30; ++block)
    {
        auto buffer = noise(2, 256, block, 0.5f);
        if (block == 10)
        {
            // Block 10 receives one NaN on channel 0 and one infinity on channel 1. Every later
            // output must be finite.
            buffer.setSample(0, 17, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample(1, 100, std::numeric_limits<float>::infinity());
        }
        h.process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << block;
        // Block 12 onwards gives the chain time to recover: the noise must come through again, not
        // stay silenced.
        if (block >= 12)
        {
            EXPECT_GT(buffer.getMagnitude(0, 256), 0.01f) << block;
        }
    }
}

TEST(EngineChain, FiniteBandFiltersStayStableAtLowSampleRates)
{
    // A centre at or above half the sample rate would make the filter blow up; the band
    // would then only ever be silenced and restarted.
    for (double rate : {22050.0, 32000.0, 40000.0})
    {
        for (float width : {50.0f, 0.1f})
        {
            // At each of these rates the 20 kHz centre is at or above half the sample rate (11025,
            // 16000 and 20000 Hz). The narrowest and widest widths are both tried.
            Harness h(rate, 256);
            for (auto& b : h.params.bands)
                b.center = 20000.0f, b.width = width;
            float peak = 0.0f;
            for (int block = 0; block < (int) rate * 10 / 256; ++block)
            {
                auto buffer = noise(2, 256, block, 0.5f);
                h.process(buffer);
                const float magnitude = buffer.getMagnitude(0, 256);
                peak = std::max(peak, magnitude);
                // Block 0 is skipped. Each later block must carry signal, and the peak must stay
                // below 10 over 10 s.
                if (block > 0)
                {
                    ASSERT_GT(magnitude, 1e-4f) << rate << " Hz, width " << width << ", block " << block;
                }
            }
            EXPECT_LT(peak, 10.0f) << rate;
        }
    }
}
