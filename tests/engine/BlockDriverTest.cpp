#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using mw::testing::setParameter;

namespace
{
// Keeps the compiler from eliding the allocations the counter is checked against.
void* volatile escape = nullptr;
} // namespace

TEST(BlockDriver, TheAllocationCounterSeesAllocations)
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
TEST(BlockDriver, TheAllocationCounterSeesEveryFormOnceAndOnlyOnThisThread)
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

    // With the gains and the mix moving from block to block, as a host's automation moves them.
    int step = 0;
    for (int blockSize : {512, 100, 1, 0, 512})
    {
        ++step;
        for (const char* id : {"dryIn", "masterOut", "bandGain0", "bandGain3"})
            setParameter(p, id, -3.0f * (float) step);
        setParameter(p, "masterMix", 0.15f * (float) step);
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, blockSize);
        mw::testing::fillNoise(block, random);
        mw::testing::ScopedAllocationCounter counter;
        p.processBlock(block, midi);
        EXPECT_EQ(counter.count(), 0u) << "moving values, block of " << blockSize;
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

namespace
{
// A value a host automates, what it does to a steady tone where the test listens (the factor it
// multiplies the tone by), and the settings that make that so.
struct Automated
{
    const char* id;
    float from, to; // in the parameter's own units
    float neutral;  // where it leaves the signal as it is
    std::function<double(float)> factor;
    std::vector<std::pair<const char*, float>> settings;
};
} // namespace

// A host automating a value delivers one value per block: with blocks of 1024 samples, OUT moved
// by 12 dB over half a second would jump half a decibel every 21 ms, heard as zipper noise. A
// steady tone through a processor whose value is automated, against a twin whose value stays
// neutral, gives the factor applied at each sample (the one output over the other). No step
// between neighbouring samples may be larger than the automation's slope allows: not at the first
// block after prepare (which starts at its value, not from silence), not after a host's empty
// block carrying another value, not anywhere in between; and the factor arrives where the
// automation ends.
TEST(BlockDriver, AutomatedGainsAndMixMoveWithoutSteps)
{
    const auto gainOf = [](float dB) { return (double) mw::decibelsToGain(dB); };
    const auto dryPartOf = [](float mix) {
        return std::cos((double) mix * juce::MathConstants<double>::halfPi);
    };
    const std::vector<std::pair<const char*, float>> everyBandOff{
        {"bandEnabled0", 0.0f}, {"bandEnabled1", 0.0f}, {"bandEnabled2", 0.0f}, {"bandEnabled3", 0.0f}};
    const Automated cases[] = {
        {"masterOut", -6.0f, -18.0f, 0.0f, gainOf, {}},
        // The dry path alone: the output is the input times the input gain.
        {"dryIn", 6.0f, -6.0f, 0.0f, gainOf, {{"masterMix", 0.0f}}},
        // LowMid alone (the tone is in its band), heard wet, below the limiter's knee.
        {"bandGain1",
         -3.0f,
         -15.0f,
         0.0f,
         gainOf,
         {{"bandEnabled0", 0.0f}, {"bandEnabled2", 0.0f}, {"bandEnabled3", 0.0f}, {"masterMix", 1.0f}}},
        // With every band off the output is the dry part of the crossfade.
        {"masterMix", 0.2f, 0.9f, 0.0f, dryPartOf, everyBandOff},
    };

    constexpr double kRate = 48000.0;
    constexpr int kBlock = 1024, kBlocks = 40, kFirstMoving = 4;
    const int movingBlocks = (int) std::ceil(0.5 * kRate / kBlock);
    const int emptyBlockBefore = kFirstMoving + movingBlocks / 2;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        mw::MottlewispAudioProcessor moving, twin;
        for (auto* p : {&moving, &twin})
        {
            for (const auto& [id, value] : c.settings)
                setParameter(*p, id, value);
            p->setRandomSeed(2);
            p->prepareToPlay(kRate, kBlock);
        }
        setParameter(twin, c.id, c.neutral);

        std::vector<float> a, b;
        std::vector<double> blockFactors;
        juce::AudioBuffer<float> bufferA(2, kBlock), bufferB(2, kBlock), empty(2, 0);
        juce::MidiBuffer midi;
        for (int k = 0; k < kBlocks; ++k)
        {
            if (k == emptyBlockBefore)
            {
                setParameter(moving, c.id, c.from);
                moving.processBlock(empty, midi);
                twin.processBlock(empty, midi);
            }
            const double t = juce::jlimit(0.0, 1.0, (double) (k - kFirstMoving) / movingBlocks);
            setParameter(moving, c.id, (float) ((double) c.from + (double) (c.to - c.from) * t));
            blockFactors.push_back(c.factor(mw::testing::valueOf(moving, c.id)));

            mw::testing::fillSine(bufferA, 1003.0, kRate, (double) k * kBlock, 0.25f);
            bufferB.makeCopyOf(bufferA);
            moving.processBlock(bufferA, midi);
            twin.processBlock(bufferB, midi);
            a.insert(a.end(), bufferA.getReadPointer(0), bufferA.getReadPointer(0) + kBlock);
            b.insert(b.end(), bufferB.getReadPointer(0), bufferB.getReadPointer(0) + kBlock);
        }

        // The steepest slope the automation asks for, per sample of a block.
        double slope = 0.0;
        for (size_t k = 1; k < blockFactors.size(); ++k)
            slope = std::max(slope, std::abs(blockFactors[k] - blockFactors[k - 1]) / kBlock);
        ASSERT_GT(slope, 0.0);

        // The factor where the twin's tone is well away from its zero crossings.
        float peak = 0.0f;
        for (size_t n = 2 * kBlock; n < b.size(); ++n)
            peak = std::max(peak, std::abs(b[n]));
        const auto heard = [&](size_t n) { return std::abs(b[n]) >= 0.3f * peak; };
        const auto factorAt = [&](size_t n) { return (double) a[n] / (double) b[n]; };

        double largestStep = 0.0;
        size_t where = 0;
        for (size_t n = 1; n < a.size(); ++n)
            if (heard(n) && heard(n - 1))
            {
                const double step = std::abs(factorAt(n) - factorAt(n - 1));
                if (step > largestStep)
                    largestStep = step, where = n;
            }
        EXPECT_LE(largestStep, 1.1 * slope + 2e-6)
            << "at sample " << where << " (block " << where / kBlock << ")";

        for (size_t n = 0; n < (size_t) kBlock; ++n)
            if (heard(n))
            {
                ASSERT_NEAR(factorAt(n), blockFactors.front(), 1e-5) << "first block, sample " << n;
            }
        for (size_t n = a.size() - kBlock; n < a.size(); ++n)
            if (heard(n))
            {
                ASSERT_NEAR(factorAt(n), c.factor(c.to), 1e-5) << "last block, sample " << n;
            }
        std::printf("%s: largest step %.3g, the automation's slope %.3g per sample\n", c.id, largestStep,
                    slope);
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
