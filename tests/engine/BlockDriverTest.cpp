#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using mwtest::setParameter;

namespace
{
// Keeps the compiler from eliding the allocations the counter is checked against.
void* volatile escape = nullptr;
}

TEST(AllocationCounter, SeesAllocations)
{
    mwtest::ScopedAllocationCounter counter;
    void* (*volatile allocateC)(std::size_t) = std::malloc;
    void* block = allocateC(64);
    escape = block;
    std::free(block);
    auto* vec = new std::vector<int>(100);
    escape = vec;
    delete vec;
    EXPECT_GE(counter.count(), 3u);
}

TEST(BlockDriver, ProcessBlockAllocatesNothingUpToThePreparedSize)
{
    MottlewispAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::Random random(7);
    juce::MidiBuffer midi;

    for (int blockSize : {512, 100, 1, 0, 512})
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, blockSize);
        mwtest::fillNoise(block, random);
        mwtest::ScopedAllocationCounter counter;
        p.processBlock(block, midi);
        EXPECT_EQ(counter.count(), 0u) << "block of " << blockSize;
    }
}

TEST(BlockDriver, DecibelsAtOrBelowMinus100AreExactSilence)
{
    struct Case
    {
        float dB, gain;
    };
    for (const Case c : {Case{-100.0f, 0.0f}, Case{-120.0f, 0.0f}, Case{-1.0e9f, 0.0f}, Case{0.0f, 1.0f},
                         Case{-6.0f, std::pow(10.0f, -0.3f)}, Case{12.0f, std::pow(10.0f, 0.6f)}})
        EXPECT_FLOAT_EQ(mw::decibelsToGain(c.dB), c.gain) << c.dB;
    EXPECT_GT(mw::decibelsToGain(-99.9f), 0.0f);
}

TEST(BlockDriver, EmptyBlocksAndMonoAreHandled)
{
    MottlewispAudioProcessor p;
    p.prepareToPlay(44100.0, 256);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> empty(2, 0);
    p.processBlock(empty, midi);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(p.engine.getBleedBuffer(b).getNumSamples(), 0);

    juce::AudioBuffer<float> mono(1, 256);
    juce::Random random(3);
    mwtest::fillNoise(mono, random);
    p.processBlock(mono, midi);
    EXPECT_TRUE(mwtest::allFinite(mono));
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(p.engine.getBleedBuffer(b).getNumChannels(), 1);

    juce::AudioBuffer<float> none(0, 256);
    p.processBlock(none, midi);
}

TEST(BlockDriver, ChannelsBeyondTheStereoPairCarryTheDrySignal)
{
    MottlewispAudioProcessor p;
    juce::AudioProcessor::BusesLayout quad;
    quad.inputBuses.add(juce::AudioChannelSet::quadraphonic());
    quad.outputBuses.add(juce::AudioChannelSet::quadraphonic());
    ASSERT_TRUE(p.setBusesLayout(quad));
    p.prepareToPlay(48000.0, 128);
    setParameter(p, "dryIn", -6.0f);
    setParameter(p, "masterOut", 3.0f);

    juce::AudioBuffer<float> buffer(4, 128);
    juce::Random random(11);
    mwtest::fillNoise(buffer, random);
    juce::AudioBuffer<float> input;
    input.makeCopyOf(buffer);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);

    const float gain = mw::decibelsToGain(-6.0f) * mw::decibelsToGain(3.0f);
    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_NEAR(buffer.getSample(ch, i), input.getSample(ch, i) * gain, 1e-6f);
}

TEST(BlockDriver, ReleaseResourcesSilencesOnlyTheBleedLoop)
{
    MottlewispAudioProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::Random random(5);
    mwtest::fillNoise(buffer, random);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_GT(p.engine.getBleedBuffer(3).getMagnitude(0, 64), 0.0f);

    p.releaseResources();
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ(p.engine.getBleedBuffer(b).getNumSamples(), 64);
        EXPECT_EQ(p.engine.getBleedBuffer(b).getMagnitude(0, 64), 0.0f);
    }
}
