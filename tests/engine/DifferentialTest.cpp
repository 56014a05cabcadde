// The optimised engine against the plain reference engine, stage by stage, on the same inputs
// and seeds for 10 seconds each. Decisions (grain starts, random draws, LFO values) must agree
// exactly; rendered audio may differ by the fast approximations, at most 1e-5.
#include "engine/BandFilter.h"
#include "engine/GrainEngine.h"
#include "engine/Lfo.h"
#include "engine/MultibandEngine.h"
#include "engine/StutterGate.h"
#include "reference/GrainEngine.h"
#include "reference/Lfo.h"
#include "reference/MultibandEngine.h"
#include "reference/StutterGate.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kTenSeconds = 480000;
constexpr float kTolerance = 1e-5f;

struct GrainSettings
{
    float sizeMs, scatter, pitch, spread, drive, mix, density, reverse;
    bool freeze;
};

// A setting that moves: each value sweeps around its base, so cached values get exercised.
using Sweep = std::function<GrainSettings(int sample)>;

float noiseSample(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return ((float) (state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f) * 0.5f;
}

float sweep(int n, float period, float low, float high)
{
    const float x = 0.5f + 0.5f * std::sin(6.2831853f * (float) n / period);
    return low + (high - low) * x;
}
} // namespace

TEST(Differential, GrainEngine)
{
    const std::vector<std::pair<const char*, Sweep>> cases{
        {"default", [](int) { return GrainSettings{80, 0, 0, 0, 0, 1, 12.5f, 0, false}; }},
        {"heavy", [](int) { return GrainSettings{100, 0.5f, 0, 12, 0.8f, 1, 500, 50, false}; }},
        {"full drive, octave up", [](int) { return GrainSettings{40, 1, 12, 0, 1, 1, 300, 0, false}; }},
        {"moving", [](int n) {
             return GrainSettings{sweep(n, 30000, 5, 400), sweep(n, 17000, 0, 1), sweep(n, 23000, -12, 12), 3,
                                  sweep(n, 41000, 0, 1), sweep(n, 11000, 0, 1), sweep(n, 29000, 1, 500),
                                  sweep(n, 37000, 0, 100), (n / 60000) % 3 == 1};
         }},
        {"long grains", [](int n) { return GrainSettings{n < 100000 ? 2000.0f : 120.0f, 0.2f, -5, 1, 0.3f, 0.7f, 400, 20, false}; }},
    };

    for (const auto& [name, settings] : cases)
    {
        SCOPED_TRACE(name);
        mw::GrainEngine optimised(1234);
        mwref::GrainEngine reference(1234);
        const float attack = 1.0f - std::exp(-1.0f / (48000.0f * 0.01f));
        const float release = 1.0f - std::exp(-1.0f / (48000.0f * 0.2f));
        optimised.prepare(kRate, attack, release);
        reference.prepare(kRate, attack, release);

        std::uint32_t noise = 7;
        float worst = 0.0f;
        for (int n = 0; n < kTenSeconds; ++n)
        {
            const auto s = settings(n);
            const float x = noiseSample(noise);
            const float a = optimised.processSample(x, s.sizeMs, s.scatter, s.pitch, s.spread, s.drive, s.mix,
                                                    s.density, s.reverse, s.freeze);
            const float b = reference.processSample(x, s.sizeMs, s.scatter, s.pitch, s.spread, s.drive, s.mix,
                                                    s.density, s.reverse, s.freeze);
            worst = std::max(worst, std::abs(a - b));
            ASSERT_EQ(optimised.getNumActiveVoices(), reference.getNumActiveVoices()) << n;
        }
        EXPECT_LE(worst, kTolerance);
        EXPECT_TRUE(optimised.getRandomGenerator() == reference.getRandomGenerator());
        EXPECT_EQ(optimised.getWritePosition(), reference.getWritePosition());
        for (int v = 0; v < mw::kMaxGrains; ++v)
        {
            EXPECT_EQ(optimised.getVoice(v).position, reference.getVoice(v).position) << v;
            EXPECT_EQ(optimised.getVoice(v).phase, reference.getVoice(v).phase) << v;
        }
    }
}

TEST(Differential, BandFilterIsTheFrameworksFilterExactly)
{
    mw::BandPassFilter optimised;
    juce::dsp::StateVariableTPTFilter<float> reference;
    optimised.prepare(kRate);
    reference.prepare({kRate, 512, 2});
    reference.setType(juce::dsp::StateVariableTPTFilterType::bandpass);

    std::uint32_t noise = 3;
    for (int n = 0; n < kTenSeconds; ++n)
    {
        // Centre and width move part of the time and stand still the rest.
        const bool moving = (n / 48000) % 2 == 0;
        const float centre = moving ? sweep(n, 20000, 20, 20000) : 440.0f;
        const float q = mw::bandQualityForWidth(moving ? sweep(n, 7000, 0.1f, 100) : 25.0f);
        optimised.setCutoffAndResonance(centre, q);
        reference.setCutoffFrequency(centre);
        reference.setResonance(q);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = noiseSample(noise);
            ASSERT_EQ(optimised.processSample(ch, x), reference.processSample(ch, x)) << n;
        }
    }
}

TEST(Differential, LfoValuesAreExactlyTheReferenceOnes)
{
    struct Case
    {
        const char* name;
        int shape;
        float rate;
        bool zeroSomeDepths, zeroSomeMultipliers;
    };
    const Case cases[] = {
        {"sine", 0, 0.5f, false, false},   {"saw up, fast", 1, 19.0f, true, false}, {"saw down", 2, 3.0f, false, true},
        {"triangle", 3, 7.0f, true, true}, {"step", 4, 2.0f, false, false},         {"rand", 5, 11.0f, true, false},
        {"stopped", 0, 0.0f, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mw::BandSettings s;
        s.lfoShape = c.shape;
        s.center = 800.0f;
        s.width = 30.0f;
        s.mix = 0.4f;
        s.scatter = 0.3f;
        s.gatePhase = 0.9f;
        s.density = 40.0f;
        s.reverseProbability = 25.0f;
        s.drive = 0.45f;
        for (int k = 0; k < mw::kEngineLfoTargets; ++k)
        {
            s.lfoDepth[(size_t) k] = c.zeroSomeDepths && k % 3 == 0 ? 0.0f : 0.1f * (float) (k + 1);
            s.lfoPhase[(size_t) k] = 0.07f * (float) k;
            s.lfoMult[(size_t) k] = c.zeroSomeMultipliers && k % 4 == 1 ? 0.0f : (float) (k % 8 + 1) * 0.75f;
        }

        std::array<float, mw::kEngineLfoTargets> phasesA{}, phasesB{}, heldA{}, heldB{};
        std::array<juce::Random, mw::kEngineLfoTargets> randomsA, randomsB;
        for (int k = 0; k < mw::kEngineLfoTargets; ++k)
        {
            randomsA[(size_t) k].setSeed(k + 1);
            randomsB[(size_t) k].setSeed(k + 1);
            phasesA[(size_t) k] = phasesB[(size_t) k] = 0.1f * (float) k;
        }

        float amount = 0.0f;
        const float coeff = 1.0f - std::exp(-1.0f / (48000.0f * 0.006f));
        for (int block = 0; block < kTenSeconds / 480; ++block)
        {
            mw::LfoBlock lfo(s, c.rate, 80.0f, 48000.0f, phasesA, heldA, randomsA);
            for (int i = 0; i < 480; ++i)
            {
                // The LFO switches on and off every half second: the fade runs both ways.
                const float target = (block / 50) % 2 == 0 ? 1.0f : 0.0f;
                amount += (target - amount) * coeff;

                const auto& a = lfo.next(amount);
                std::array<float, mw::kEngineLfoTargets> v{};
                for (size_t k = 0; k < (size_t) mw::kEngineLfoTargets; ++k)
                    v[k] = mwref::advanceLfoTarget(phasesB[k], heldB[k], randomsB[k], c.rate, s.lfoMult[k],
                                                   s.lfoPhase[k], s.lfoShape, 48000.0f);
                const auto b = mwref::modulate(s, v, amount, 80.0f);

                ASSERT_EQ(a.centre, b.centre);
                ASSERT_EQ(a.width, b.width);
                ASSERT_EQ(a.mix, b.mix);
                ASSERT_EQ(a.pitch, b.pitch);
                ASSERT_EQ(a.scatter, b.scatter);
                ASSERT_EQ(a.gatePhase, b.gatePhase);
                ASSERT_EQ(a.sizeMs, b.sizeMs);
                ASSERT_EQ(a.density, b.density);
                ASSERT_EQ(a.reverseProbability, b.reverseProbability);
                ASSERT_EQ(a.drive, b.drive);
            }
        }
        EXPECT_EQ(phasesA, phasesB);
        EXPECT_EQ(heldA, heldB);
    }
}

TEST(Differential, Gate)
{
    mw::GatePhase a{kRate, 0.0f};
    mwref::GatePhase b{kRate, 0.0f};
    std::uint32_t noise = 11;
    for (int n = 0; n < kTenSeconds; ++n)
    {
        const float cycle = mw::gateCycleLength(mw::kDivisionBeats[(size_t) ((n / 40000) % 8)], 97.0, kRate);
        const float offset = sweep(n, 50000, 0.0f, 0.999f);
        const float x = noiseSample(noise);
        ASSERT_EQ(mw::processGateSample(a, x, cycle, offset, 0.8f, 0.1f, 0.3f),
                  mwref::processGateSample(b, x, cycle, offset, 0.8f, 0.1f, 0.3f));
    }
}

TEST(Differential, FullChainWithoutBleed)
{
    struct Case
    {
        const char* name;
        std::function<void(mw::FixedParameterSource&)> set;
    };
    const std::vector<Case> cases{
        {"default", [](mw::FixedParameterSource&) {}},
        {"heavy without bleed",
         [](mw::FixedParameterSource& p) {
             for (auto& b : p.bands)
             {
                 b.density = 500;
                 b.grainSizeMs = 100;
                 b.pitchSpread = 12;
                 b.scatter = 0.5f;
                 b.drive = 0.8f;
                 b.reverseProbability = 50;
                 b.mix = 1;
                 b.lfoOn = true;
                 b.gateOn = true;
                 for (int k = 0; k < mw::kEngineLfoTargets; ++k)
                 {
                     b.lfoDepth[(size_t) k] = 1.0f;
                     b.lfoMult[(size_t) k] = (float) (k % 8 + 1);
                 }
             }
         }},
        {"mixed bands",
         [](mw::FixedParameterSource& p) {
             p.bands[0].mix = 0.5f;
             p.bands[0].freeze = true;
             p.bands[1].lfoOn = true;
             p.bands[1].lfoShape = 5;
             p.bands[1].lfoDepth = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
             p.bands[2].gateOn = true;
             p.bands[2].gateDepth = 0.6f;
             p.bands[2].drive = 0.6f;
             p.bands[2].mix = 0.8f;
             p.bands[3].enabled = false;
             p.masterMix = 0.5f;
             p.limiterOn = false;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mw::FixedParameterSource params;
        c.set(params);
        std::array<std::atomic<float>, mw::kEngineBands> centresA{}, widthsA{}, centresB{}, widthsB{};
        mw::BandDisplayValues displayA{centresA, widthsA}, displayB{centresB, widthsB};

        mw::MultibandEngine optimised;
        mwref::MultibandEngine reference;
        optimised.setRandomSeed(99);
        reference.setRandomSeed(99);
        optimised.prepare(kRate, 512, 2, params, displayA);
        reference.prepare(kRate, 512, 2, params, displayB);

        juce::AudioBuffer<float> a(2, 512), b(2, 512);
        std::uint32_t noise = 5;
        float worst = 0.0f;
        for (int block = 0; block < kTenSeconds / 512; ++block)
        {
            // Halfway through, the LFO of band 0 goes off and band 1's mix changes.
            if (block == kTenSeconds / 1024)
            {
                params.bands[0].lfoOn = !params.bands[0].lfoOn;
                params.bands[1].mix = 0.3f;
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float x = noiseSample(noise);
                    a.setSample(ch, i, x);
                    b.setSample(ch, i, x);
                }
            juce::ScopedNoDenormals noDenormals;
            optimised.process(a, 120.0, params, displayA);
            reference.process(b, 120.0, params, displayB);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    worst = std::max(worst, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
            ASSERT_LE(worst, kTolerance) << "block " << block;
        }
        for (int band = 0; band < mw::kEngineBands; ++band)
        {
            EXPECT_EQ(centresA[(size_t) band].load(), centresB[(size_t) band].load());
            EXPECT_EQ(optimised.getGrainEngine(0, band).getNumActiveVoices(),
                      reference.getGrainEngine(0, band).getNumActiveVoices());
        }
        std::printf("[ %s ] largest difference %.3g\n", c.name, (double) worst);
    }
}
