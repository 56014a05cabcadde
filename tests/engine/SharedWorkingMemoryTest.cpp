// The engines of a process take turns with one set of working memory (EngineWork), or work in
// their own when another thread holds it. Whichever they get, and whatever another engine left in
// it, each engine's output is exactly what it gives alone.
#include "engine/MultibandEngine.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <thread>
#include <vector>

using namespace mw;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 1500;
// Block sizes that take the engine through one stretch, several, and the remainders of both.
constexpr int kBlockSizes[] = {512, 1024, 96, 1500, 700, 1, 513, 1024};

enum class Sound
{
    // Every band playing dense, moving grains with the LFO on four targets, bleed into the next
    // band and from the last band into the next block, a gate, drive.
    Busy,
    // A band off, sparse long grains, folding drive, a gate on the lowest band, the LFO off.
    Sparse,
    // Busy's grains with the LFO on other targets (the drive among them), other gates and bleeds.
    Moving
};

// A parameter source that can hold the thread of the engine reading it: at the given read of
// band 3's LFO switch (band 3 reads it at every stretch, after the bands before it have planned
// theirs), it signals and waits until released.
class HoldingSource : public FixedParameterSource
{
public:
    void readLfoOnPerSample(int band, bool* switches, int numSamples) const override
    {
        FixedParameterSource::readLfoOnPerSample(band, switches, numSamples);
        if (band == 3 && ++reads == holdAtRead)
        {
            held.signal();
            released.wait(20000);
        }
    }

    mutable int reads = 0;
    int holdAtRead = -1;
    mutable juce::WaitableEvent held, released;
};

// One engine with its settings, seed and input, as a track of a host's session.
struct Track
{
    Track(Sound sound, std::uint32_t seed, int numChannels) : channels(numChannels), input(seed)
    {
        configure(sound);
        engine->setRandomSeed(seed);
        engine->prepare(kRate, kMaxBlock, numChannels, params, display);
    }

    void configure(Sound sound)
    {
        for (int b = 0; b < kEngineBands; ++b)
        {
            auto& s = params.bands[(size_t) b];
            if (sound != Sound::Sparse)
            {
                s.mix = 0.7f;
                s.density = 60.0f + 20.0f * (float) b;
                s.grainSizeMs = 40.0f;
                s.scatter = 0.5f;
                s.pitchSpread = 3.0f;
                s.reverseProbability = 30.0f;
                s.drive = 0.3f;
                s.bleed = b % 2 == 1 ? 0.5f : 0.0f;
                s.lfoOn = true;
                s.lfoRate = 3.0f + (float) b;
                s.lfoShape = b % 3;
                for (auto t : {LfoTarget::ctr, LfoTarget::siz, LfoTarget::mix, LfoTarget::den})
                    s.lfoDepth[t] = 0.4f;
                s.gateOn = b == 2;
                if (sound == Sound::Moving)
                {
                    s.lfoDepth = {};
                    for (auto t :
                         {LfoTarget::wid, LfoTarget::pit, LfoTarget::drv, LfoTarget::rev, LfoTarget::gph})
                        s.lfoDepth[t] = 0.5f;
                    s.drive = 0.6f;
                    s.bleed = b % 2 == 0 ? 0.4f : 0.0f;
                    s.gateOn = b != 2;
                }
            }
            else
            {
                s.enabled = b != 1;
                s.mix = 0.4f;
                s.density = 8.0f;
                s.grainSizeMs = 120.0f;
                s.pitch = -5.0f;
                s.drive = 0.8f;
                s.gateOn = b == 0;
            }
        }
        params.masterMix = 0.8f;
    }

    // The next block of the track's input (noise of its own), processed.
    juce::AudioBuffer<float> process(int numSamples)
    {
        juce::AudioBuffer<float> buffer(channels, numSamples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample(ch, i, (input.nextFloat() * 2.0f - 1.0f) * 0.3f);
        engine->process(buffer, 120.0, params, display);
        return buffer;
    }

    int channels;
    juce::Random input;
    HoldingSource params;
    std::array<std::atomic<float>, kEngineBands> centres{}, widths{};
    BandDisplayValues display{centres, widths};
    std::unique_ptr<MultibandEngine> engine = std::make_unique<MultibandEngine>();
};

struct TrackRecipe
{
    Sound sound;
    std::uint32_t seed;
    int channels;

    std::unique_ptr<Track> make() const { return std::make_unique<Track>(sound, seed, channels); }
};

constexpr TrackRecipe kBusy{Sound::Busy, 11, 2};
constexpr TrackRecipe kSparse{Sound::Sparse, 29, 2};
constexpr TrackRecipe kMono{Sound::Moving, 5, 1};

int blockSize(int block)
{
    return kBlockSizes[(size_t) block % std::size(kBlockSizes)];
}

// The track's first numBlocks blocks with nothing else processed in between.
std::vector<juce::AudioBuffer<float>> alone(const TrackRecipe& recipe, int numBlocks)
{
    auto track = recipe.make();
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int b = 0; b < numBlocks; ++b)
        blocks.push_back(track->process(blockSize(b)));
    return blocks;
}

void expectSameBlocks(const std::vector<juce::AudioBuffer<float>>& expected,
                      const std::vector<juce::AudioBuffer<float>>& actual, const char* track)
{
    ASSERT_EQ(actual.size(), expected.size()) << track;
    for (size_t b = 0; b < expected.size(); ++b)
    {
        const auto& e = expected[b];
        const auto& a = actual[b];
        ASSERT_EQ(a.getNumChannels(), e.getNumChannels()) << track << ", block " << b;
        ASSERT_EQ(a.getNumSamples(), e.getNumSamples()) << track << ", block " << b;
        for (int ch = 0; ch < e.getNumChannels(); ++ch)
            for (int i = 0; i < e.getNumSamples(); ++i)
                ASSERT_EQ(a.getSample(ch, i), e.getSample(ch, i))
                    << track << ", block " << b << ", channel " << ch << ", sample " << i;
    }
}

// A track whose grains are heard: its output is not its input passed through.
float loudestSample(const std::vector<juce::AudioBuffer<float>>& blocks)
{
    float peak = 0.0f;
    for (const auto& b : blocks)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            peak = std::max(peak, b.getMagnitude(ch, 0, b.getNumSamples()));
    return peak;
}
} // namespace

TEST(SharedWorkingMemory, TracksInterleavedBlockByBlockEachGiveWhatTheyGiveAlone)
{
    // Each block of one track follows a block of another, which leaves its own values in the
    // working memory: a stage that still read a value of its track's last block would hear the
    // other track's instead.
    constexpr int kBlocks = 24;
    const TrackRecipe recipes[] = {kBusy, kSparse, kMono};
    std::vector<std::unique_ptr<Track>> tracks;
    for (const auto& r : recipes)
        tracks.push_back(r.make());
    std::vector<std::vector<juce::AudioBuffer<float>>> outputs(std::size(recipes));
    for (int b = 0; b < kBlocks; ++b)
        for (size_t t = 0; t < tracks.size(); ++t)
            outputs[t].push_back(tracks[t]->process(blockSize(b)));

    const char* names[] = {"busy", "sparse", "mono"};
    for (size_t t = 0; t < std::size(recipes); ++t)
    {
        EXPECT_GT(loudestSample(outputs[t]), 0.01f) << names[t];
        expectSameBlocks(alone(recipes[t], kBlocks), outputs[t], names[t]);
    }
    EXPECT_FALSE(MultibandEngine::isSharedWorkInUse());
}

TEST(SharedWorkingMemory, TrackMadeAfreshBetweenBlocksGivesWhatItGivesAlone)
{
    // A track removed from the session and another added in its place, between two blocks.
    constexpr int kBlocks = 10;
    auto busy = kBusy.make();
    auto other = kSparse.make();
    std::vector<juce::AudioBuffer<float>> busyOut, sparseOut, monoOut;
    for (int b = 0; b < 2 * kBlocks; ++b)
    {
        if (b == kBlocks)
        {
            other.reset();
            other = kMono.make();
        }
        busyOut.push_back(busy->process(blockSize(b)));
        (b < kBlocks ? sparseOut : monoOut)
            .push_back(other->process(blockSize(b - (b < kBlocks ? 0 : kBlocks))));
    }
    expectSameBlocks(alone(kBusy, 2 * kBlocks), busyOut, "busy");
    expectSameBlocks(alone(kSparse, kBlocks), sparseOut, "sparse");
    expectSameBlocks(alone(kMono, kBlocks), monoOut, "mono");
}

TEST(SharedWorkingMemory, TrackOnAnotherThreadWhileTheSharedSetIsHeldWorksInItsOwn)
{
    // The busy track's thread is held in the middle of a block, its bands' plans for the stretch
    // in the shared set; meanwhile the sparse track processes a whole block on this thread. Had
    // it used the shared set too, it would have overwritten those plans.
    constexpr int kBlocks = 10, kHeldBlock = 7;
    auto busy = kBusy.make();
    auto sparse = kSparse.make();
    std::vector<juce::AudioBuffer<float>> busyOut, sparseOut;
    for (int b = 0; b < kHeldBlock; ++b)
    {
        busyOut.push_back(busy->process(blockSize(b)));
        sparseOut.push_back(sparse->process(blockSize(b)));
    }

    // The held block has two stretches (1024 samples): hold at the second.
    ASSERT_EQ(blockSize(kHeldBlock), 1024);
    busy->params.holdAtRead = busy->params.reads + 2;
    EXPECT_FALSE(MultibandEngine::isSharedWorkInUse());
    std::thread audio([&] { busyOut.push_back(busy->process(blockSize(kHeldBlock))); });
    const bool held = busy->params.held.wait(20000);
    EXPECT_TRUE(held);
    EXPECT_TRUE(MultibandEngine::isSharedWorkInUse());
    sparseOut.push_back(sparse->process(blockSize(kHeldBlock)));
    busy->params.released.signal();
    audio.join();
    EXPECT_FALSE(MultibandEngine::isSharedWorkInUse());

    for (int b = kHeldBlock + 1; b < kBlocks; ++b)
    {
        busyOut.push_back(busy->process(blockSize(b)));
        sparseOut.push_back(sparse->process(blockSize(b)));
    }
    expectSameBlocks(alone(kBusy, kBlocks), busyOut, "busy");
    expectSameBlocks(alone(kSparse, kBlocks), sparseOut, "sparse");
}

TEST(SharedWorkingMemory, TracksOnTwoThreadsAtOnceEachGiveWhatTheyGiveAlone)
{
    // A host with an audio thread per track: the calls overlap at random, each takes whichever
    // set is free.
    constexpr int kBlocks = 120;
    const TrackRecipe recipes[] = {kBusy, kSparse};
    std::vector<std::unique_ptr<Track>> tracks;
    for (const auto& r : recipes)
        tracks.push_back(r.make());
    std::vector<std::vector<juce::AudioBuffer<float>>> outputs(std::size(recipes));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < tracks.size(); ++t)
        threads.emplace_back([&, t] {
            for (int b = 0; b < kBlocks; ++b)
                outputs[t].push_back(tracks[t]->process(blockSize(b)));
        });
    for (auto& thread : threads)
        thread.join();

    expectSameBlocks(alone(kBusy, kBlocks), outputs[0], "busy");
    expectSameBlocks(alone(kSparse, kBlocks), outputs[1], "sparse");
}
