#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using mw::testing::setParameter;

namespace
{
// Keeps the compiler from eliding the allocations the counter is checked against.
void* volatile escape = nullptr;
} // namespace

TEST(AllocationCounter, SeesAllocations)
{
    mw::testing::ScopedAllocationCounter counter;
    void* (*volatile allocateC)(std::size_t) = std::malloc;
    void* block = allocateC(64);
    escape = block;
    std::free(block);
    auto* vec = new std::vector<int>(100);
    escape = vec;
    delete vec;
    EXPECT_GE(counter.count(), 3u);
}

// The same counter counts through the sanitizers' hooks in sanitizer builds: every form the
// framework and the standard library allocate with must be seen there too.
TEST(AllocationCounter, SeesEveryFormOnceAndOnlyOnThisThread)
{
    struct alignas(64) Wide
    {
        float lanes[16];
    };
    void* (*volatile allocateC)(std::size_t) = std::malloc;
    void* (*volatile allocateZeroed)(std::size_t, std::size_t) = std::calloc;
    void* (*volatile reallocate)(void*, std::size_t) = std::realloc;

    const std::vector<std::pair<const char*, std::function<void()>>> forms{
        {"malloc",
         [&] {
             escape = allocateC(64);
             std::free(escape);
         }},
        {"calloc",
         [&] {
             escape = allocateZeroed(8, 8);
             std::free(escape);
         }},
        {"realloc",
         [&] {
             void* block = reallocate(nullptr, 16);
             escape = block;
             mw::testing::ScopedAllocationCounter inner;
             block = reallocate(block, 1 << 16);
             escape = block;
             EXPECT_EQ(inner.count(), 1u) << "growing realloc";
             std::free(block);
         }},
        {"new",
         [&] {
             auto* p = new int(1);
             escape = p;
             delete p;
         }},
        {"new[]",
         [&] {
             auto* p = new float[100];
             escape = p;
             delete[] p;
         }},
        {"aligned new",
         [&] {
             auto* p = new Wide();
             escape = p;
             delete p;
         }},
        {"nothrow new",
         [&] {
             auto* p = new (std::nothrow) int(2);
             escape = p;
             delete p;
         }},
        {"HeapBlock",
         [&] {
             juce::HeapBlock<float> block(256);
             escape = block.get();
         }},
    };
    for (const auto& [name, allocateOnce] : forms)
    {
        mw::testing::ScopedAllocationCounter counter;
        allocateOnce();
        EXPECT_EQ(counter.count(), name == std::string("realloc") ? 2u : 1u) << name;
    }

    // Another thread allocating meanwhile is not counted.
    std::atomic<int> stage{0};
    std::thread other([&] {
        while (stage.load() == 0)
            std::this_thread::yield();
        auto* p = new std::vector<int>(1000);
        escape = p;
        delete p;
        stage = 2;
    });
    {
        mw::testing::ScopedAllocationCounter counter;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        EXPECT_EQ(counter.count(), 0u);
    }
    other.join();
}

TEST(BlockDriver, ProcessBlockAllocatesNothingUpToThePreparedSize)
{
    mw::MottlewispAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::Random random(7);
    juce::MidiBuffer midi;

    for (int blockSize : {512, 100, 1, 0, 512})
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, blockSize);
        mw::testing::fillNoise(block, random);
        mw::testing::ScopedAllocationCounter counter;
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
    mw::MottlewispAudioProcessor p;
    p.prepareToPlay(44100.0, 256);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> empty(2, 0);
    p.processBlock(empty, midi);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(p.engine.getBleedBuffer(b).getNumSamples(), 0);

    juce::AudioBuffer<float> mono(1, 256);
    juce::Random random(3);
    mw::testing::fillNoise(mono, random);
    p.processBlock(mono, midi);
    EXPECT_TRUE(mw::testing::allFinite(mono));
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(p.engine.getBleedBuffer(b).getNumChannels(), 1);

    juce::AudioBuffer<float> none(0, 256);
    p.processBlock(none, midi);
}

// A host's buffer may hold more channels than the layout plays, and need not clear those the
// input does not fill. What the host left there never comes out: channels beyond the output bus
// are silent, and with a mono input the second side carries the one input's sound. The played
// channels come out as they do from a buffer of exactly the layout's channels.
TEST(BlockDriver, NoChannelCarriesWhatTheHostLeftInTheBuffer)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo()}, {Set::mono(), Set::stereo()}, {Set::mono(), Set::mono()}};
    constexpr int kChannels = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.in.getDescription() + " to " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        // One processor gets the host's wide buffer with leftovers, the other a buffer of the
        // layout's own channels with nothing but the input.
        mw::MottlewispAudioProcessor wide, exact;
        for (auto* p : {&wide, &exact})
        {
            ASSERT_TRUE(p->setBusesLayout(layout));
            p->setRandomSeed(5);
            p->prepareToPlay(48000.0, 256);
        }
        const int ins = c.in.size(), outs = c.out.size();
        juce::Random random(9);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> input(ins, 256);
            mw::testing::fillNoise(input, random, 0.3f);
            juce::AudioBuffer<float> hostBuffer(kChannels, 256), ownBuffer(outs, 256);
            ownBuffer.clear();
            mw::testing::fillSine(hostBuffer, 3000.0, 48000.0, block * 256.0, 0.9f); // left by the host
            for (int ch = 0; ch < ins; ++ch)
            {
                hostBuffer.copyFrom(ch, 0, input, ch, 0, 256);
                ownBuffer.copyFrom(ch, 0, input, ch, 0, 256);
            }
            wide.processBlock(hostBuffer, midi);
            exact.processBlock(ownBuffer, midi);
            for (int ch = 0; ch < kChannels; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const float expected = ch < outs ? ownBuffer.getSample(ch, i) : 0.0f;
                    ASSERT_EQ(hostBuffer.getSample(ch, i), expected) << block << "/" << ch << "/" << i;
                }
            if (ins == 1 && outs == 2)
            {
                // Both sides play the one input (at the default settings, alike).
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(hostBuffer.getSample(1, i), hostBuffer.getSample(0, i)) << block << "/" << i;
            }
            EXPECT_GT(hostBuffer.getMagnitude(0, 0, 256), 0.01f);
        }
    }
}

TEST(BlockDriver, ReleaseResourcesSilencesOnlyTheBleedLoop)
{
    mw::MottlewispAudioProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::Random random(5);
    mw::testing::fillNoise(buffer, random);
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
