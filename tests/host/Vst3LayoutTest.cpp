// Bus layouts as a host negotiates them with the built VST3 bundle, through JUCE's own VST3
// hosting, and the sound of each layout the bundle takes.
#include "HostedBundles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 40;

juce::AudioProcessor::BusesLayout layoutOf(const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}

std::string nameOf(const Set& in, const Set& out)
{
    return (in.getDescription() + " to " + out.getDescription()).toStdString();
}

double sineAt(double frequency, int n)
{
    return std::sin(juce::MathConstants<double>::twoPi * frequency * (double) n / kRate);
}

// Two tones the bands treat differently, so that what comes out shows the effect.
float music(int n)
{
    return (float) (0.3 * sineAt(300.0, n) + 0.2 * sineAt(3000.0, n));
}

// What a host may leave in the channels of its buffer that no input fills.
float leftover(int n)
{
    return (float) (0.8 * sineAt(5500.0, n));
}

// Plays kBlocks blocks through an instance prepared with a layout. The host's buffer has as many
// channels as the larger bus; input channel ch carries input(ch, n), the others what the host
// left there. Returns each output channel over the whole run.
std::vector<std::vector<float>> play(juce::AudioPluginInstance& instance, const Set& in, const Set& out,
                                     const std::function<float(int channel, int n)>& input)
{
    EXPECT_TRUE(instance.setBusesLayout(layoutOf(in, out))) << nameOf(in, out);
    instance.prepareToPlay(kRate, kBlock);
    const int channels = std::max(in.size(), out.size());
    juce::AudioBuffer<float> buffer(channels, kBlock);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> outputs((size_t) out.size());
    for (int block = 0; block < kBlocks; ++block)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                const int n = block * kBlock + i;
                buffer.setSample(ch, i, ch < in.size() ? input(ch, n) : leftover(n));
            }
        instance.processBlock(buffer, midi);
        for (int ch = 0; ch < out.size(); ++ch)
            outputs[(size_t) ch].insert(outputs[(size_t) ch].end(), buffer.getReadPointer(ch),
                                        buffer.getReadPointer(ch) + kBlock);
    }
    instance.releaseResources();
    return outputs;
}

double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * (double) v;
    return std::sqrt(sum / (double) x.size());
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t n = 0; n < a.size(); ++n)
        largest = std::max(largest, std::abs(a[n] - b[n]));
    return largest;
}
} // namespace

// pluginval and hosts offer every layout they know; the bundle takes stereo, a mono input heard on
// both sides, and mono, and refuses what it would play wrongly: a side dropped (stereo to mono),
// surround and discrete channels the bands never reach. A refused layout leaves the instance
// with one it plays.
TEST(Vst3Layout, TheBundleTakesOnlyTheLayoutsItPlays)
{
    auto hosted = mw::testing::loadVst3(kRate, kBlock);
    ASSERT_NE(hosted.instance, nullptr);
    auto& instance = *hosted.instance;
    struct Case
    {
        Set in, out;
        bool taken;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::createLCR(), Set::createLCR(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
        {Set::create5point0(), Set::create5point0(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::create6point0(), Set::create6point0(), false},
        {Set::create7point0(), Set::create7point0(), false},
        {Set::create7point1(), Set::create7point1(), false},
        {Set::discreteChannels(4), Set::discreteChannels(4), false},
        {Set::stereo(), Set::create5point1(), false},
        {Set::mono(), Set::create7point1(), false},
        {Set::create5point1(), Set::stereo(), false},
    };
    const Case playable[] = {cases[0], cases[1], cases[2]};
    for (const auto& c : cases)
    {
        const auto layout = layoutOf(c.in, c.out);
        EXPECT_EQ(instance.checkBusesLayoutSupported(layout), c.taken) << nameOf(c.in, c.out);
        EXPECT_EQ(instance.setBusesLayout(layout), c.taken) << nameOf(c.in, c.out);
        const auto now = instance.getBusesLayout();
        EXPECT_TRUE(std::any_of(std::begin(playable), std::end(playable),
                                [&](const Case& p) { return now == layoutOf(p.in, p.out); }))
            << "after " << nameOf(c.in, c.out);
    }
}

// In stereo each side is its own: a tone on the right input alone comes out on the right, and
// nothing of it on the left.
TEST(Vst3Layout, AToneOnTheRightInputAloneReachesTheRightOutput)
{
    auto hosted = mw::testing::loadVst3(kRate, kBlock);
    ASSERT_NE(hosted.instance, nullptr);
    const auto out = play(*hosted.instance, Set::stereo(), Set::stereo(),
                          [](int ch, int n) { return ch == 1 ? music(n) : 0.0f; });
    std::vector<float> in;
    for (int n = 0; n < kBlocks * kBlock; ++n)
        in.push_back(music(n));
    EXPECT_GT(rms(out[1]), 0.25 * rms(in));
    EXPECT_LT(rms(out[0]), 1e-4 * rms(out[1]));
}

// A mono input is heard with the effect on both sides, exactly as a stereo input carrying it on
// both sides is; mono to mono plays it as that stereo input's left side. What the host left in
// the second channel of its buffer has no part in either.
TEST(Vst3Layout, AMonoInputPlaysAsTheSameSignalOnBothSidesOfAStereoInput)
{
    const auto both = [](int, int n) { return music(n); };
    std::vector<std::vector<float>> stereo, monoToStereo, monoToMono;
    {
        auto hosted = mw::testing::loadVst3(kRate, kBlock);
        ASSERT_NE(hosted.instance, nullptr);
        stereo = play(*hosted.instance, Set::stereo(), Set::stereo(), both);
    }
    {
        auto hosted = mw::testing::loadVst3(kRate, kBlock);
        ASSERT_NE(hosted.instance, nullptr);
        monoToStereo = play(*hosted.instance, Set::mono(), Set::stereo(), both);
    }
    {
        auto hosted = mw::testing::loadVst3(kRate, kBlock);
        ASSERT_NE(hosted.instance, nullptr);
        monoToMono = play(*hosted.instance, Set::mono(), Set::mono(), both);
    }
    ASSERT_EQ(monoToStereo.size(), 2u);
    ASSERT_EQ(monoToMono.size(), 1u);

    // The effect is there: the output is not the input.
    std::vector<float> in;
    for (int n = 0; n < kBlocks * kBlock; ++n)
        in.push_back(music(n));
    EXPECT_GT(largestDifference(stereo[0], in), 0.05f);
    EXPECT_GT(rms(stereo[0]), 0.25 * rms(in));

    EXPECT_LE(largestDifference(monoToStereo[0], stereo[0]), 1e-6f);
    EXPECT_LE(largestDifference(monoToStereo[1], stereo[1]), 1e-6f);
    EXPECT_LE(largestDifference(monoToMono[0], stereo[0]), 1e-6f);
}

// A host may switch the input bus off. The wrapper then gives the plug-in silence; what the host
// left in its buffer must not come out.
TEST(Vst3Layout, WithTheInputBusSwitchedOffWhatTheHostLeftDoesNotComeOut)
{
    auto hosted = mw::testing::loadVst3(kRate, kBlock);
    ASSERT_NE(hosted.instance, nullptr);
    auto& instance = *hosted.instance;
    // The plug-in refuses the layout, but a VST3 host may switch a bus off all the same.
    ASSERT_TRUE(instance.setBusesLayout(layoutOf(Set::disabled(), Set::stereo())));
    instance.prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < kBlocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample(ch, i, leftover(block * kBlock + i));
        instance.processBlock(buffer, midi);
        peak = std::max(peak, buffer.getMagnitude(0, kBlock));
    }
    instance.releaseResources();
    EXPECT_LT(peak, 1e-4f);
}
