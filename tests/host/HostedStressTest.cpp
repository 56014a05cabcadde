// Each hosted format driven hard, the way hosts drive a plug-in at their worst.
#include "HostedBundles.h"
#include "support/HeapInUse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>

namespace
{
struct Format
{
    const char* name;
    std::function<mw::testing::HostedBundle(double sampleRate, int blockSize)> load;
};

// Named in test lists by the format's name.
void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

class HostedStress : public ::testing::TestWithParam<Format>
{
};

// Runs a hosted instance hard: the host automates random parameters before every block (and
// all of them now and then), block sizes change every block from 0 to 4096, the instance is
// prepared and released again at every rate from 22.05 to 192 kHz. Every output sample must be
// finite. Returns the number of blocks run.
int stress(juce::AudioPluginInstance& instance, juce::Random& random, int blocksPerRate)
{
    auto& params = instance.getParameters();
    juce::AudioBuffer<float> storage(2, 4096);
    juce::MidiBuffer midi;
    int blocks = 0;
    for (const double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        instance.prepareToPlay(rate, 4096);
        for (int b = 0; b < blocksPerRate; ++b)
        {
            const int changes = b % 50 == 0 ? params.size() : 8;
            for (int c = 0; c < changes; ++c)
                params[b % 50 == 0 ? c : random.nextInt(params.size())]->setValue(random.nextFloat());
            const int size = b % 7 == 0 ? 0 : random.nextInt(4097);
            juce::AudioBuffer<float> block(storage.getArrayOfWritePointers(), 2, size);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    block.setSample(ch, i, random.nextFloat() - 0.5f);
            instance.processBlock(block, midi);
            ++blocks; // counted once processBlock has returned, whatever its output
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    if (!std::isfinite(block.getSample(ch, i)))
                    {
                        ADD_FAILURE() << "a sample that is not finite at " << rate << " Hz, block " << b;
                        return blocks;
                    }
        }
        instance.releaseResources();
    }
    return blocks;
}
} // namespace

TEST_P(HostedStress, SurvivesRandomAutomationBlockSizesAndRatesWithoutGrowing)
{
    auto hosted = GetParam().load(48000.0, 4096);
    ASSERT_NE(hosted.instance, nullptr);
    juce::Random random(12);
    stress(*hosted.instance, random, 40); // warm-up: every buffer has been made once
    const long before = mw::testing::heapInUseKilobytes();
    const int blocks = stress(*hosted.instance, random, 120);
    const long after = mw::testing::heapInUseKilobytes();
    EXPECT_EQ(blocks, 720);
    EXPECT_LT(after - before, 2 * 1024) << before << " kB, then " << after << " kB";
    std::printf("stress: %d blocks; heap in use %ld kB, then %ld kB\n", blocks, before, after);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedStress,
                         ::testing::Values(Format{"VST3", mw::testing::loadVst3},
                                           Format{"LV2", mw::testing::loadLv2}),
                         [](const ::testing::TestParamInfo<Format>& test) {
                             return std::string(test.param.name);
                         });
