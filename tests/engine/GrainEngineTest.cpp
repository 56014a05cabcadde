#include "engine/GrainEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using mw::GrainEngine;
using mw::kCaptureLength;
using mw::kMaxGrains;

namespace
{
constexpr double kRate = 48000.0;

// The engine's defaults apart from a grain mix of 1 and a density of 10 grains per second.
struct Settings : mw::GrainSettings
{
    Settings()
    {
        mix = 1.0f;
        density = 10.0f;
    }
};

GrainEngine preparedEngine(std::uint32_t seed = 1234, double rate = kRate)
{
    GrainEngine e(seed);
    const float fs = (float) rate;
    e.prepare(rate, 1.0f - std::exp(-1.0f / (fs * 0.01f)), 1.0f - std::exp(-1.0f / (fs * 0.2f)));
    return e;
}

float run(GrainEngine& e, float input, const Settings& s)
{
    return e.processSample(input, s);
}

// Index of the first sample (0-based) at which a voice is active.
int firstSpawnSample(GrainEngine& e, const Settings& s, int limit)
{
    for (int n = 0; n < limit; ++n)
    {
        run(e, 0.0f, s);
        if (e.getNumActiveVoices() > 0)
            return n;
    }
    return -1;
}

// Per-sample controls holding still at the settings' values, as the band chain hands them over.
struct HeldControls
{
    HeldControls(const mw::GrainSettings& s, int length)
    {
        const float values[7] = {s.sizeMs,  s.scatter,           s.pitch, s.drive, s.mix,
                                 s.density, s.reverseProbability};
        for (size_t k = 0; k < columns.size(); ++k)
            columns[k].assign((size_t) length, values[k]);
    }

    mw::GrainControls view(float spread, bool freeze) const
    {
        return mw::GrainControls{columns[0].data(),
                                 columns[1].data(),
                                 columns[2].data(),
                                 columns[3].data(),
                                 columns[4].data(),
                                 columns[5].data(),
                                 columns[6].data(),
                                 spread,
                                 freeze};
    }

    std::array<std::vector<float>, 7> columns;
};

float draw(std::mt19937& rng)
{
    return (float) (rng() >> 8) * (1.0f / 16777216.0f);
}
} // namespace

TEST(GrainEngine, MixZeroReturnsTheInputUnchanged)
{
    auto e = preparedEngine();
    Settings s;
    s.mix = 0.0f;
    s.density = 200.0f;
    s.scatter = 0.7f;
    std::mt19937 noise(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 20000; ++n)
    {
        const float x = dist(noise);
        ASSERT_EQ(run(e, x, s), x) << n;
    }
    EXPECT_GT(e.getNumActiveVoices(), 0); // grains play, just not heard
}

TEST(GrainEngine, TheWetEnvelopeFollowsTheGrainsWhateverTheMix)
{
    // An engine that is not heard (mix 0) still follows its grains, so that raising the mix later
    // ducks exactly as it would have: its envelope is that of the same engine heard at any mix.
    auto silent = preparedEngine(), heard = preparedEngine();
    Settings quiet, loud;
    quiet.mix = 0.0f;
    loud.mix = 0.7f;
    quiet.density = loud.density = 150.0f;
    std::mt19937 noise(9);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> input(512), outSilent(512), outHeard(512);
    const HeldControls quietControls(quiet, 512), loudControls(loud, 512);
    for (int block = 0; block < 40; ++block)
    {
        for (auto& x : input)
            x = dist(noise);
        silent.process(input.data(), outSilent.data(), 512, quietControls.view(0.0f, false));
        heard.process(input.data(), outHeard.data(), 512, loudControls.view(0.0f, false));
        ASSERT_EQ(outSilent, input) << block;
        ASSERT_EQ(silent.getWetEnvelope(), heard.getWetEnvelope()) << block;
    }
    EXPECT_GT(heard.getWetEnvelope(), 0.01f);
    EXPECT_NE(outHeard, input);
}

TEST(GrainEngine, MixOneIsPracticallyTheGrainSumAlone)
{
    auto e = preparedEngine();
    Settings s;
    s.mix = 1.0f;
    // Before the first grain there is nothing but the (practically silent) dry part.
    for (int n = 0; n < 4000; ++n)
        ASSERT_LT(std::abs(run(e, 1.0f, s)), 1e-6f);
}

TEST(GrainEngine, FirstGrainStartsOnThe4800thSampleAtDensity10)
{
    for (float sizeMs : {10.0f, 80.0f, 1599.0f})
    {
        auto e = preparedEngine();
        Settings s;
        s.sizeMs = sizeMs;
        s.density = 10.0f;
        EXPECT_EQ(firstSpawnSample(e, s, 10000), 4799) << sizeMs; // the 4800th call
    }
}

TEST(GrainEngine, AGrainReplaysTheInputLSamplesBehindThroughTheWindow)
{
    auto e = preparedEngine();
    Settings s;
    s.sizeMs = 10.0f; // L = 480 samples
    s.density = 10.0f;
    const int length = 480;

    std::vector<float> input(10000);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = 0.5f * std::sin(0.01f * (float) n) + 0.25f * std::sin(0.0731f * (float) n);

    std::vector<float> output(input.size());
    for (size_t n = 0; n < input.size(); ++n)
        output[n] = run(e, input[n], s);

    // Spawned on the 4800th call (index 4799): the ring then holds input[0..4799] and the
    // grain starts L samples behind the write position, amplitude 1, rate 1.
    const int spawn = 4799;
    for (int j = 0; j < length; ++j)
    {
        const float w = (1.0f - std::cos(6.2831855f * (float) j / (float) length)) * 0.5f;
        const float expected = w * input[(size_t) (spawn + 1 - length + j)];
        ASSERT_NEAR(output[(size_t) (spawn + j)], expected, 1e-5f) << j;
    }
}

TEST(GrainEngine, ScatterZeroStartsExactlyLBehindWithoutInversionAndSmallJitter)
{
    auto e = preparedEngine(77);
    Settings s;
    s.scatter = 0.0f;
    s.density = 300.0f;
    s.sizeMs = 20.0f; // L = 960
    int spawns = 0;
    std::vector<bool> wasActive(kMaxGrains, false);
    for (int n = 0; n < 48000; ++n)
    {
        run(e, 0.1f, s);
        EXPECT_GE(e.getIntervalFactor(), 0.9f);
        EXPECT_LE(e.getIntervalFactor(), 1.1f);
        for (int v = 0; v < kMaxGrains; ++v)
        {
            const auto& voice = e.getVoice(v);
            if (voice.active && voice.phase == voice.phaseIncrement && !wasActive[(size_t) v])
            {
                // Rendered once since its spawn in this very call: position = start + 1,
                // where start = write position - L.
                const int expectedStart =
                    ((e.getWritePosition() - 960) % kCaptureLength + kCaptureLength) % kCaptureLength;
                EXPECT_FLOAT_EQ(voice.position, (float) expectedStart + 1.0f);
                EXPECT_GT(voice.amplitude, 0.0f);
                ++spawns;
            }
            wasActive[(size_t) v] = voice.active;
        }
    }
    EXPECT_GT(spawns, 100);
}

TEST(GrainEngine, ReverseProbabilityZeroAndHundred)
{
    for (float probability : {0.0f, 100.0f})
    {
        SCOPED_TRACE(probability);
        auto e = preparedEngine(3);
        Settings s;
        s.reverseProbability = probability;
        s.density = 400.0f;
        s.scatter = 0.5f;
        int seen = 0;
        for (int n = 0; n < 20000; ++n)
        {
            run(e, 0.2f, s);
            for (int v = 0; v < kMaxGrains; ++v)
                if (e.getVoice(v).active)
                {
                    EXPECT_EQ(e.getVoice(v).reversed, probability > 50.0f);
                    ++seen;
                }
        }
        EXPECT_GT(seen, 0);
    }
}

TEST(GrainEngine, ReversedGrainStartsAtTheOtherEndOfItsRegion)
{
    auto e = preparedEngine(8);
    Settings s;
    s.reverseProbability = 100.0f;
    s.sizeMs = 10.0f; // L = 480
    s.density = 10.0f;
    for (int n = 0; n < 4800; ++n)
        run(e, 0.0f, s);
    ASSERT_EQ(e.getNumActiveVoices(), 1);
    // Spawned at write position 4800: start = 4800 - 480, moved to the end by L, then one
    // sample read backwards.
    EXPECT_FLOAT_EQ(e.getVoice(0).position, (float) (4800 - 480 + 480) - 1.0f);
    EXPECT_TRUE(e.getVoice(0).reversed);
}

TEST(GrainEngine, RandomDrawsFollowTheSpawnOrderAndStopWhenAllVoicesAreBusy)
{
    const std::uint32_t seed = 99;
    auto e = preparedEngine(seed);
    Settings s;
    s.density = 500.0f;
    s.scatter = 0.3f;

    std::mt19937 mirror(seed);
    int ticks = 0, fullTicks = 0;
    for (int n = 0; n < 96000; ++n)
    {
        // Long grains first, then short ones: the short grains' clock runs fast while the
        // long grains still hold their voices, so every voice ends up busy.
        s.sizeMs = n < 48000 ? 2000.0f : 100.0f;
        const int activeBefore = e.getNumActiveVoices();
        const float factorBefore = e.getIntervalFactor();
        run(e, 0.3f, s);
        if (e.getSamplesSinceSpawn() == 0.0f)
        {
            ++ticks;
            const float r1 = draw(mirror), r2 = draw(mirror);
            const float factor = ((2.0f * r1 - 1.0f) * 0.1f + 1.0f) *
                                 std::max((2.0f * r2 - 1.0f) * s.scatter * 0.9f + 1.0f, 0.05f);
            EXPECT_FLOAT_EQ(e.getIntervalFactor(), factor);
            if (activeBefore == kMaxGrains)
            {
                ++fullTicks;
                for (int v = 0; v < kMaxGrains; ++v) // nothing started
                    EXPECT_FALSE(e.getVoice(v).active && e.getVoice(v).phase == e.getVoice(v).phaseIncrement);
                EXPECT_NE(e.getIntervalFactor(), factorBefore);
            }
            else
            {
                for (int r = 0; r < 4; ++r)
                    draw(mirror); // r3 to r6
            }
        }
    }
    EXPECT_GT(ticks, 100);
    EXPECT_GT(fullTicks, 10);
    // The generator has been used exactly as mirrored: the next outputs agree.
    auto copy = e.getRandomGenerator();
    EXPECT_EQ(copy(), mirror());
}

TEST(GrainEngine, IntervalNeverFallsBelowEightSamplesOrASixteenthOfTheGrain)
{
    struct Case
    {
        double rate;
        float sizeMs, density, scatter;
        float floor; // expected minimum spacing in samples
    };
    // At 16 kHz full scatter would space grains under 3 samples apart; at 48 kHz one-second
    // grains could otherwise start every 96 samples.
    for (const Case c :
         {Case{16000.0, 1.0f, 500.0f, 1.0f, 8.0f}, Case{48000.0, 1000.0f, 500.0f, 1.0f, 3000.0f}})
    {
        auto e = preparedEngine(21, c.rate);
        Settings s;
        s.sizeMs = c.sizeMs;
        s.density = c.density;
        s.scatter = c.scatter;
        int last = -1, minimum = 1 << 30;
        for (int n = 0; n < 200000; ++n)
        {
            run(e, 0.0f, s);
            if (e.getSamplesSinceSpawn() == 0.0f)
            {
                if (last >= 0)
                    minimum = std::min(minimum, n - last);
                last = n;
            }
        }
        EXPECT_GE((float) minimum, c.floor) << c.sizeMs;
        EXPECT_LE((float) minimum, c.floor + 1.0f) << c.sizeMs;
    }
}

TEST(GrainEngine, FreezeFromTheStartReadsOnlyZeros)
{
    auto e = preparedEngine();
    Settings s;
    s.freeze = true;
    s.density = 200.0f;
    s.scatter = 1.0f;
    s.drive = 1.0f;
    for (int n = 0; n < 48000; ++n)
        ASSERT_LT(std::abs(run(e, 0.9f, s)), 1e-6f) << n;
    EXPECT_EQ(e.getWritePosition(), 0);
    EXPECT_GT(e.getNumActiveVoices(), 0);
}

TEST(GrainEngine, FreezeStopsRecordingAndResumesWhereItStopped)
{
    auto e = preparedEngine();
    Settings s;
    for (int n = 0; n < 1000; ++n)
        run(e, 0.5f, s);
    s.freeze = true;
    for (int n = 0; n < 500; ++n)
        run(e, -0.5f, s);
    EXPECT_EQ(e.getWritePosition(), 1000);
    s.freeze = false;
    run(e, 0.25f, s);
    EXPECT_EQ(e.getWritePosition(), 1001);
    EXPECT_EQ(e.getCaptureBuffer()[1000], 0.25f);
    EXPECT_EQ(e.getCaptureBuffer()[999], 0.5f);
}

TEST(GrainEngine, VeryLongGrainsWrapAroundTheRing)
{
    // 10 s grains at 192 kHz with full scatter start up to 3.84 million samples back.
    auto e = preparedEngine(5, 192000.0);
    Settings s;
    s.sizeMs = 10000.0f;
    s.scatter = 1.0f;
    s.density = 500.0f;
    int spawns = 0;
    for (int n = 0; n < 300000; ++n)
    {
        const float y = run(e, 0.5f, s);
        ASSERT_TRUE(std::isfinite(y));
        for (int v = 0; v < kMaxGrains; ++v)
        {
            const auto& voice = e.getVoice(v);
            if (voice.active && voice.phase == voice.phaseIncrement)
            {
                ++spawns;
                ASSERT_GE(voice.position, 0.0f);
                ASSERT_LE(voice.position, (float) kCaptureLength);
            }
        }
    }
    EXPECT_GT(spawns, 0);
}

TEST(GrainEngine, PitchSetsTheRateAndDriveKeepsGrainsBounded)
{
    auto e = preparedEngine();
    Settings s;
    s.pitch = 12.0f;
    s.drive = 1.0f;
    s.density = 500.0f;
    s.sizeMs = 50.0f;
    float peak = 0.0f;
    for (int n = 0; n < 48000; ++n)
        peak = std::max(peak, std::abs(run(e, (n % 2) ? 5.0f : -5.0f, s)));
    for (int v = 0; v < kMaxGrains; ++v)
    {
        if (e.getVoice(v).active)
        {
            EXPECT_FLOAT_EQ(e.getVoice(v).rate, 2.0f);
        }
    }
    // Each driven grain stays within 1.15 and at most 16 sound, scaled by at most 1.633.
    EXPECT_LE(peak, 16.0f * 1.15f * 1.633f);
}

TEST(GrainEngine, SameSeedSameOutputDifferentSeedDifferentOutput)
{
    auto a = preparedEngine(42), b = preparedEngine(42), c = preparedEngine(43);
    Settings s;
    s.scatter = 0.8f;
    s.spread = 7.0f;
    s.reverseProbability = 30.0f;
    s.density = 100.0f;
    bool differs = false;
    std::mt19937 noise(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 48000; ++n)
    {
        const float x = dist(noise);
        const float ya = run(a, x, s), yb = run(b, x, s), yc = run(c, x, s);
        ASSERT_EQ(ya, yb);
        differs |= ya != yc;
    }
    EXPECT_TRUE(differs);
}

TEST(GrainEngine, PrepareSilencesTheRingAndVoicesButKeepsTheGenerator)
{
    auto e = preparedEngine(10);
    Settings s;
    s.density = 300.0f;
    for (int n = 0; n < 10000; ++n)
        run(e, 0.7f, s);
    auto generator = e.getRandomGenerator();
    e.prepare(44100.0, 0.1f, 0.01f);
    EXPECT_EQ(e.getNumActiveVoices(), 0);
    EXPECT_EQ(e.getWritePosition(), 0);
    EXPECT_EQ(e.getSampleRate(), 44100.0);
    EXPECT_EQ(e.getCaptureBuffer().size(), (size_t) kCaptureLength);
    EXPECT_EQ(e.getCaptureBuffer()[5000], 0.0f);
    EXPECT_TRUE(e.getRandomGenerator() == generator);
}

TEST(GrainEngine, EveryInstructionSetRendersTheSameGrains)
{
    std::vector<const mw::EngineKernels*> wideTables;
    for (const auto* k : {mw::avx2Kernels(), mw::avx512Kernels()})
        if (k != nullptr)
            wideTables.push_back(k);
    if (wideTables.empty())
        GTEST_SKIP() << "only the baseline runs on this processor";
    // Dense, pitched, reversed, driven and folding grains: every kernel set plays the same grains
    // (the clock's decisions are exact), and their sound is the same bit for bit between sets
    // alike in fusing multiply-adds. A set that fuses them where the baseline does not rounds its
    // polynomials' and interpolation's steps once instead of twice: the grain engine's bound of
    // the contract with the reference, 1e-5 x k for the block's drive gain k.
    const mw::EngineKernels* firstFused = nullptr;
    for (const auto* table : wideTables)
    {
        SCOPED_TRACE(table->name);
        auto wide = preparedEngine(31);
        auto baseline = preparedEngine(31);
        const bool alike = table->fusedMultiplyAdd == mw::baselineKernels().fusedMultiplyAdd;
        // Against the baseline where the table computes alike, else against the first set that
        // fuses too (bit for bit), and the baseline within the bound.
        auto fused = preparedEngine(31);
        const bool againstFused = !alike && firstFused != nullptr;
        if (!alike && firstFused == nullptr)
            firstFused = table;
        wide.setKernels(*table);
        baseline.setKernels(mw::baselineKernels());
        if (againstFused)
            fused.setKernels(*firstFused);
        Settings s;
        s.density = 400.0f;
        s.sizeMs = 60.0f;
        s.spread = 12.0f;
        s.pitch = 5.0f;
        s.scatter = 0.6f;
        s.reverseProbability = 40.0f;
        s.mix = 0.6f;
        std::mt19937 noise(3);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> input(512), a(512), b(512);
        for (int block = 0; block < 200; ++block)
        {
            s.drive = (float) (block % 10) / 9.0f; // from none to folding
            for (auto& x : input)
                x = dist(noise);
            const HeldControls controls(s, 512);
            const auto c = controls.view(s.spread, false);
            wide.process(input.data(), a.data(), 512, c);
            baseline.process(input.data(), b.data(), 512, c);
            ASSERT_EQ(wide.getGrainsStarted(), baseline.getGrainsStarted()) << "block " << block;
            for (int v = 0; v < mw::kMaxGrains; ++v)
            {
                ASSERT_EQ(wide.getVoice(v).active, baseline.getVoice(v).active) << "block " << block;
                ASSERT_EQ(wide.getVoice(v).position, baseline.getVoice(v).position) << "block " << block;
                ASSERT_EQ(wide.getVoice(v).phase, baseline.getVoice(v).phase) << "block " << block;
            }
            if (alike)
            {
                ASSERT_EQ(0, std::memcmp(a.data(), b.data(), sizeof(float) * 512)) << "block " << block;
                continue;
            }
            const float k = s.drive > 0.01f ? (std::exp(5.0f * s.drive) - 1.0f) * 8.0f + 1.0f : 1.0f;
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], b[i], 1e-5f * k) << "block " << block << " sample " << i;
            if (againstFused)
            {
                std::vector<float> f(512);
                fused.process(input.data(), f.data(), 512, c);
                ASSERT_EQ(0, std::memcmp(a.data(), f.data(), sizeof(float) * 512)) << "block " << block;
            }
        }
    }
}
