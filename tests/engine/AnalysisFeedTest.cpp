/*
 * Checks the analysis feed: `pushAnalysisSamples` copies samples into a ring indexed by a
 * `juce::AbstractFifo`, and `popAnalysisFrame` hands out only whole frames of `kAnalysisFrameSize`
 * samples. Each test builds its own FIFO and storage and pushes counted ramps, so every sample
 * carries its own index and the order of what comes out can be checked. The cases cover frames
 * taken only when whole, a full FIFO, wrap-around in the storage, and the processor filling the
 * ring from its input.
 */
#include "engine/AnalysisFeed.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
// The FIFO only hands out indices into storage, so storage must be exactly `kAnalysisFifoSize`
// long for those indices to stay in range.
struct Feed
{
    juce::AbstractFifo fifo{mw::kAnalysisFifoSize};
    std::vector<float> storage = std::vector<float>(mw::kAnalysisFifoSize);

    // Pushes count samples valued first, first + 1, and so on, so a popped value tells which
    // pushed sample it was. Returns how many the FIFO accepted.
    int push(int first, int count)
    {
        std::vector<float> samples((size_t) count);
        std::iota(samples.begin(), samples.end(), (float) first);
        return mw::pushAnalysisSamples(fifo, storage.data(), samples.data(), count);
    }
};
} // namespace

TEST(AnalysisFeed, FramesAreTakenOnlyWhenWhole)
{
    Feed feed;
    std::vector<float> frame(mw::kAnalysisFrameSize);
    for (int block = 0; block < 3; ++block)
    {
        EXPECT_EQ(feed.push(block * 512, 512), 512);
        EXPECT_FALSE(mw::popAnalysisFrame(feed.fifo, feed.storage.data(), frame.data()));
    }
    // Three blocks of 512 leave 1536 samples waiting, short of a 2048-sample frame, so nothing was
    // taken; the fourth block makes exactly one frame.
    EXPECT_EQ(feed.fifo.getNumReady(), 1536);
    feed.push(1536, 512);
    ASSERT_TRUE(mw::popAnalysisFrame(feed.fifo, feed.storage.data(), frame.data()));
    for (int i = 0; i < mw::kAnalysisFrameSize; ++i)
        ASSERT_EQ(frame[(size_t) i], (float) i);
    EXPECT_EQ(feed.fifo.getNumReady(), 0);
}

TEST(AnalysisFeed, AFullFifoKeepsTheOldestSamplesAndDropsTheRest)
{
    Feed feed;
    int written = 0;
    for (int block = 0; block < 20; ++block)
        written += feed.push(block * 512, 512);
    // Of 10240 offered samples the FIFO takes 4095, one fewer than its size, as
    // `juce::AbstractFifo` keeps one slot free. Later blocks are refused whole or in part rather
    // than written over the oldest.
    EXPECT_EQ(written, 4095);
    EXPECT_EQ(feed.fifo.getNumReady(), 4095);

    std::vector<float> frame(mw::kAnalysisFrameSize);
    ASSERT_TRUE(mw::popAnalysisFrame(feed.fifo, feed.storage.data(), frame.data()));
    EXPECT_EQ(frame.front(), 0.0f);
    EXPECT_EQ(frame.back(), 2047.0f);
    // Drained completely frame by frame; the remainder waits for more.
    EXPECT_FALSE(mw::popAnalysisFrame(feed.fifo, feed.storage.data(), frame.data()));
    EXPECT_EQ(feed.fifo.getNumReady(), 4095 - 2048);
}

TEST(AnalysisFeed, WrapsAroundTheStorage)
{
    Feed feed;
    std::vector<float> frame(mw::kAnalysisFrameSize);
    feed.push(0, 3000);
    ASSERT_TRUE(mw::popAnalysisFrame(feed.fifo, feed.storage.data(), frame.data()));
    feed.push(3000, 3000); // 952 fit at the end of storage, the rest from index 0
    ASSERT_TRUE(mw::popAnalysisFrame(feed.fifo, feed.storage.data(), frame.data()));
    // The second frame continues from sample 2048 across the end of storage, in push order.
    for (int i = 0; i < mw::kAnalysisFrameSize; ++i)
        ASSERT_EQ(frame[(size_t) i], (float) (2048 + i));
}

TEST(AnalysisFeed, TheProcessorFeedsChannelZeroAfterTheInputGain)
{
    mw::MottlewispAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    auto* dryIn = p.parameters.getParameter("dryIn");
    dryIn->setValueNotifyingHost(dryIn->convertTo0to1(-6.0f));

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    std::vector<float> frame(mw::kAnalysisFrameSize);
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample(0, i, 0.5f);
            buffer.setSample(1, i, -0.25f);
        }
        p.processBlock(buffer, midi);
    }
    ASSERT_TRUE(mw::popAnalysisFrame(p.analysisFifo, p.analysisSamples.data(), frame.data()));
    // Four blocks of 512 fill exactly one frame. Every value is channel 0's 0.5 times 10^(-6/20),
    // about 0.251; channel 1's -0.25 never appears.
    const float gain = std::pow(10.0f, 0.05f * -6.0f);
    for (float v : frame)
        ASSERT_FLOAT_EQ(v, 0.5f * gain);
}
