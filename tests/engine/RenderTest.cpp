/*
 * Runs the whole processor on seeded noise. Every output sample must be finite across sample
 * rates, mono and stereo, and default and heavy settings. The same seed must give bit-identical
 * output, and another seed must differ. Processing must not allocate, and a host tempo of 0 or
 * below must behave as 120 bpm. Each test sets parameters and its seed before prepareToPlay, and
 * fills blocks from a seeded juce::Random so the input repeats.
 */
#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/HeavySetting.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using mw::testing::setParameter;

namespace
{
void applyHeavySetting(mw::MottlewispAudioProcessor& p)
{
    for (const auto& [id, value] : mw::testing::heavySettingValues())
        setParameter(p, id, value);
}

struct RenderCase
{
    double sampleRate;
    int channels;
    bool heavy;
};

std::string caseName(const ::testing::TestParamInfo<RenderCase>& info)
{
    // Gives names such as Heavy_48000_Mono, one per instantiated case.
    return std::string(info.param.heavy ? "Heavy" : "Default") + "_" +
           std::to_string((int) info.param.sampleRate) + "_" + (info.param.channels == 1 ? "Mono" : "Stereo");
}

class Render : public ::testing::TestWithParam<RenderCase>
{
};
} // namespace

TEST_P(Render, EveryOutputSampleIsFinite)
{
    const auto c = GetParam();
    mw::MottlewispAudioProcessor p;
    // The mono layout must be accepted before prepareToPlay.
    if (c.channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add(juce::AudioChannelSet::mono());
        mono.outputBuses.add(juce::AudioChannelSet::mono());
        ASSERT_TRUE(p.setBusesLayout(mono));
    }
    if (c.heavy)
        applyHeavySetting(p);
    p.setRandomSeed(1);
    p.prepareToPlay(c.sampleRate, 512);

    juce::AudioBuffer<float> buffer(c.channels, 512);
    juce::MidiBuffer midi;
    juce::Random random(17);
    float peak = 0.0f;
    // Ten seconds are rounded up to whole 512-sample blocks, so 441000 samples at 44.1 kHz take
    // 862 blocks.
    const int total = (int) (c.sampleRate * 10.0);
    for (int done = 0; done < total; done += 512)
    {
        mw::testing::fillNoise(buffer, random, 0.5f);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const float* data = buffer.getReadPointer(ch);
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE(std::isfinite(data[i])) << "at sample " << done + i;
                peak = std::max(peak, std::abs(data[i]));
            }
        }
    }
    // A peak above 0.01 shows the output is not silent.
    EXPECT_GT(peak, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(TenSecondsOfNoise, Render,
                         ::testing::Values(RenderCase{44100.0, 2, false}, RenderCase{48000.0, 2, false},
                                           RenderCase{44100.0, 1, false}, RenderCase{48000.0, 1, false},
                                           RenderCase{44100.0, 2, true}, RenderCase{48000.0, 2, true},
                                           RenderCase{44100.0, 1, true}, RenderCase{48000.0, 1, true}),
                         caseName);

TEST(Render, TheSameSeedGivesBitIdenticalOutput)
{
    auto render = [](juce::uint32 seed) {
        mw::MottlewispAudioProcessor p;
        applyHeavySetting(p);
        p.setRandomSeed(seed);
        p.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> all(2, 256 * 40);
        juce::AudioBuffer<float> block(2, 256);
        juce::MidiBuffer midi;
        juce::Random random(5);
        for (int b = 0; b < 40; ++b)
        {
            mw::testing::fillNoise(block, random, 0.5f);
            p.processBlock(block, midi);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom(ch, b * 256, block, ch, 0, 256);
        }
        return all;
    };

    // All three renders get the same noise from Random(5). Only the seed differs, so seed 7
    // against 7 must match every sample, and seed 8 must differ somewhere.
    const auto a = render(7), b = render(7), c = render(8);
    bool differs = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << i;
            differs |= a.getSample(ch, i) != c.getSample(ch, i);
        }
    EXPECT_TRUE(differs);
}

TEST(Render, TheHeavySettingAllocatesNothingWhileProcessing)
{
    mw::MottlewispAudioProcessor p;
    applyHeavySetting(p);
    setParameter(p, "grainSize0", 2000.0f); // long grains keep all 16 voices of band 0 busy
    setParameter(p, "grainFreeze1", 1.0f);
    setParameter(p, "lfoShape2", 5.0f); // Rand draws on every cycle
    setParameter(p, "grainDrive3", 1.0f);
    p.setRandomSeed(3);
    p.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(2);
    int mostVoices = 0;
    for (int block = 0; block < 400; ++block)
    {
        mw::testing::fillNoise(buffer, random, 0.8f);
        // The counter covers only processBlock, so setup and filling the buffer stay outside it.
        mw::testing::ScopedAllocationCounter counter;
        p.processBlock(buffer, midi);
        ASSERT_EQ(counter.count(), 0u) << "block " << block;
        mostVoices = std::max(mostVoices, p.engine.getGrainEngine(0, 0).getNumActiveVoices());
    }
    // Reaching kMaxGrains voices shows the settings above load band 0 fully during the counted
    // blocks.
    EXPECT_EQ(mostVoices, mw::kMaxGrains);
}

TEST(Render, HostTempoOfZeroBehavesAs120)
{
    auto render = [](std::optional<double> bpm) {
        mw::MottlewispAudioProcessor p;
        // Gate, LFO and grain size are tempo-synced in bands 0, 1 and 2, so the tempo can change
        // the output.
        setParameter(p, "gateOn0", 1.0f);
        setParameter(p, "gateDiv0", 6.0f);
        setParameter(p, "lfoOn1", 1.0f);
        setParameter(p, "lfoSync1", 1.0f);
        setParameter(p, "lfoD_ctr1", 1.0f);
        setParameter(p, "grainSync2", 1.0f);
        setParameter(p, "grainMix2", 1.0f);
        p.setRandomSeed(4);
        mw::testing::TestPlayHead head;
        head.bpm = bpm;
        p.setPlayHead(&head);
        p.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> block(2, 256);
        juce::MidiBuffer midi;
        juce::Random random(5);
        std::vector<float> out;
        for (int b = 0; b < 100; ++b)
        {
            mw::testing::fillNoise(block, random, 0.5f);
            p.processBlock(block, midi);
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + 256);
        }
        // head is destroyed before p, so it is detached first and p holds no pointer to it.
        p.setPlayHead(nullptr);
        return out;
    };
    EXPECT_EQ(render(0.0), render(120.0));
    EXPECT_EQ(render(-10.0), render(120.0));
    // 90 bpm must give different output, so the tempo does reach the output and the equalities
    // above mean something.
    EXPECT_NE(render(90.0), render(120.0));
}
