// The built VST3 bundle loaded through JUCE's own VST3 hosting, as a host would load it.
#include "support/Display.h"
#include "support/ExpectedParameters.h"
#include "support/HeapInUse.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace
{
class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addFormat(new juce::VST3PluginFormat());
        juce::VST3PluginFormat vst3;
        vst3.findAllTypesForFile(types, MOTTLEWISP_VST3_BUNDLE);
        ASSERT_EQ(types.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formats.createPluginInstance(*types[0], 48000.0, 512, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;
};

juce::String vst3ParamIdFor(const std::string& id)
{
    // The parameter IDs hosts store for automation: the string ID's hash, top bit cleared.
    return juce::String((juce::uint32) juce::String(id).hashCode() & 0x7fffffffu);
}
} // namespace

TEST_F(Vst3Host, DescriptionShowsTheProductIdentity)
{
    const auto& d = *types[0];
    EXPECT_EQ(d.name, "Mottlewisp");
    EXPECT_EQ(d.manufacturerName, "QUIVEN");
    EXPECT_EQ(d.version, MOTTLEWISP_VERSION);
    EXPECT_EQ(d.category, "Fx");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);
}

TEST_F(Vst3Host, InstanceHasStereoBusesMidiInAndExactly232ParametersPlusBypass)
{
    auto instance = createInstance();
    ASSERT_NE(instance, nullptr);

    EXPECT_EQ(instance->getName(), "Mottlewisp");
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    ASSERT_EQ(instance->getBusCount(true), 1);
    ASSERT_EQ(instance->getBusCount(false), 1);
    EXPECT_EQ(instance->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(instance->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(instance->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(instance->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(instance->getBus(true, 0)->isEnabled());
    EXPECT_TRUE(instance->getBus(false, 0)->isEnabled());

    const auto expected = mw::testing::expectedIdsAndNames();
    const auto& params = instance->getParameters();
    ASSERT_EQ(params.size(), 233);
    for (int i = 0; i < 232; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(params[i]);
        ASSERT_NE(hosted, nullptr);
        EXPECT_EQ(hosted->getName(1000), juce::String(expected[(size_t) i].second)) << i;
        EXPECT_EQ(hosted->getParameterID(), vst3ParamIdFor(expected[(size_t) i].first))
            << expected[(size_t) i].first;
    }
    EXPECT_EQ(params[232]->getName(100), "Bypass");
    EXPECT_EQ(instance->getBypassParameter(), params[232]);
}

TEST_F(Vst3Host, DefaultsAndTextsReachTheHost)
{
    auto instance = createInstance();
    ASSERT_NE(instance, nullptr);
    const auto& params = instance->getParameters();
    EXPECT_EQ(params[0]->getCurrentValueAsText(), "200");        // Low Center
    EXPECT_EQ(params[57 + 17]->getCurrentValueAsText(), "0.05"); // LowMid Gate Attack
    EXPECT_EQ(params[2]->getCurrentValueAsText(), "On");         // Low Enabled
    EXPECT_EQ(params[24]->getCurrentValueAsText(), "Sine");      // Low LFO Shape
    EXPECT_NEAR(params[5]->getDefaultValue(), params[5]->getValue(), 1e-6f);
    params[0]->setValueNotifyingHost(1.0f);
    EXPECT_EQ(params[0]->getCurrentValueAsText(), "20000");
}

TEST_F(Vst3Host, StateRoundTripsThroughTheHost)
{
    auto source = createInstance();
    auto target = createInstance();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);

    const int changed[] = {4, 57 + 3, 171 + 24, 229};
    for (int index : changed)
        source->getParameters()[index]->setValueNotifyingHost(0.8f);

    juce::MemoryBlock state;
    source->getStateInformation(state);
    ASSERT_GT(state.getSize(), 9u);
    target->setStateInformation(state.getData(), (int) state.getSize());

    for (int i = 0; i < 232; ++i)
        EXPECT_NEAR(target->getParameters()[i]->getValue(), source->getParameters()[i]->getValue(), 1e-4f)
            << i;
}

TEST_F(Vst3Host, ProcessesAudio)
{
    auto instance = createInstance();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(42);
    float peak = 0.0f;
    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        instance->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
                peak = std::max(peak, std::abs(buffer.getSample(ch, i)));
            }
    }
    EXPECT_GT(peak, 0.0f);
    instance->releaseResources();
}

// A host that opens the plug-in with a mono input and a stereo output: the one input feeds both
// sides, so both come out with the sound, at about the same level.
TEST_F(Vst3Host, AMonoInputFeedsBothOutputChannels)
{
    auto instance = createInstance();
    ASSERT_NE(instance, nullptr);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(instance->setBusesLayout(layout));
    ASSERT_EQ(instance->getTotalNumInputChannels(), 1);
    ASSERT_EQ(instance->getTotalNumOutputChannels(), 2);
    instance->prepareToPlay(48000.0, 512);

    // A plucked tone, half a second of it in every second; the host's buffer holds one channel
    // of input and whatever its second channel held before.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    double sumSquares[2] = {};
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const int n = block * 512 + i;
            const double t = (double) (n % 48000) / 48000.0;
            buffer.setSample(0, i,
                             (float) (0.5 * std::exp(-6.0 * t) *
                                      std::sin(2.0 * juce::MathConstants<double>::pi * 330.0 * t)));
            buffer.setSample(1, i, 0.0f);
        }
        instance->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float x = buffer.getSample(ch, i);
                ASSERT_TRUE(std::isfinite(x));
                sumSquares[ch] += (double) x * (double) x;
            }
    }
    instance->releaseResources();
    ASSERT_GT(sumSquares[0], 1.0);
    const double rightToLeftDb = 10.0 * std::log10(sumSquares[1] / sumSquares[0]);
    EXPECT_NEAR(rightToLeftDb, 0.0, 3.0);
}

// The host's Bypass, the wrapper's own switch: audio passes unchanged while it is on, and when it
// is switched off again the sound comes back at the level it had, without a burst. (The grains
// rise and fall over a grain's length, so levels are compared over two grain cycles.)
TEST_F(Vst3Host, BypassPassesAudioUnchangedAndTheSoundComesBackAtItsLevel)
{
    auto instance = createInstance();
    ASSERT_NE(instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // Grains on in every band, so that the sound depends on what the engine kept.
    for (int band = 0; band < 4; ++band)
        instance->getParameters()[band * 57 + 10]->setValue(1.0f); // Grain Mix
    instance->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512), input(2, 512);
    juce::MidiBuffer midi;
    juce::Random random(77);
    // Runs blocks of noise; returns the RMS over them and their peak.
    const auto run = [&](int blocks, bool expectUnchanged) {
        double sumSquares = 0.0;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    input.setSample(ch, i, 0.3f * (random.nextFloat() - 0.5f));
            buffer.makeCopyOf(input, true);
            instance->processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float x = buffer.getSample(ch, i);
                    EXPECT_TRUE(std::isfinite(x));
                    if (expectUnchanged)
                    {
                        EXPECT_EQ(x, input.getSample(ch, i)) << "bypassed block " << b;
                    }
                    sumSquares += (double) x * (double) x;
                    peak = std::max(peak, std::abs(x));
                }
        }
        return std::make_pair(std::sqrt(sumSquares / (blocks * 1024.0)), peak);
    };

    run(40, false);
    const auto [before, peakBefore] = run(16, false);
    bypass->setValueNotifyingHost(1.0f);
    run(40, true);
    bypass->setValueNotifyingHost(0.0f);
    const auto [after, peakAfter] = run(16, false);
    instance->releaseResources();

    EXPECT_NEAR(juce::Decibels::gainToDecibels(after / before), 0.0, 2.0);
    EXPECT_LE(peakAfter, 1.5f * peakBefore);
    std::printf("bypass: level after it %.2f dB against before, peak %.3f against %.3f\n",
                juce::Decibels::gainToDecibels(after / before), (double) peakAfter, (double) peakBefore);
}

TEST_F(Vst3Host, EditorOpensAndClosesRepeatedlyWhileAudioRuns)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();

    auto instance = createInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    instance->prepareToPlay(48000.0, 256);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        juce::Random random(3);
        // The host automates power, freeze and the LFO shape of bands while the editor opens
        // and closes: the strips hear it on this thread.
        const auto& params = instance->getParameters();
        const int automated[] = {2, 12, 57 + 24, 171 + 2};
        while (running)
        {
            for (int index : automated)
                params[index]->setValue((float) (blocks.load() % 2));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, random.nextFloat() - 0.5f);
            instance->processBlock(buffer, midi);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    long afterWarmUp = 0;
    for (int round = 0; round < 12; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditor());
        ASSERT_NE(editor, nullptr);
        {
            juce::DocumentWindow window("host", juce::Colours::black, 0);
            window.setUsingNativeTitleBar(false);
            window.setContentNonOwned(editor.get(), true);
            window.setVisible(true);
            mw::testing::pumpMessages(250);
            // The plug-in's view opens at its design size at scale 1.
            EXPECT_EQ(editor->getWidth(), 900) << round;
            EXPECT_EQ(editor->getHeight(), 1610) << round;
            window.setVisible(false);
            window.clearContentComponent();
        }
        editor.reset();
        mw::testing::pumpMessages(50);
        if (round == 1)
            afterWarmUp = mw::testing::heapInUseKilobytes();
    }
    const long atEnd = mw::testing::heapInUseKilobytes();

    running = false;
    audio.join();
    instance->releaseResources();

    EXPECT_GT(blocks.load(), 100);
    // Ten more editors may not leave memory behind.
    EXPECT_LT(atEnd - afterWarmUp, 2 * 1024)
        << afterWarmUp << " kB after warm-up, " << atEnd << " kB at the end";
    std::printf("heap in use: %ld kB after warm-up, %ld kB after ten more editors\n", afterWarmUp, atEnd);
}
