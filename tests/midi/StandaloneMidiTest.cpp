// The Standalone program hands the MIDI of its chosen inputs to the plug-in through the
// framework's processor player, with the audio of the device callback. Driven here the way the
// program drives it: the player is the device's audio callback and the inputs' MIDI callback.
#include "core/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
// An audio device that only reports a stereo configuration; the test calls the callback.
class StereoDevice : public juce::AudioIODevice
{
public:
    StereoDevice() : juce::AudioIODevice("test", "test") {}
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {"L", "R"}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

juce::MidiMessage controller(int number, int value)
{
    auto message = juce::MidiMessage::controllerEvent(1, number, value);
    message.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    return message;
}
} // namespace

TEST(StandaloneMidi, ControllersFromTheChosenInputsReachMidiLearn)
{
    mw::MottlewispAudioProcessor processor;
    juce::AudioProcessorPlayer player;
    StereoDevice device;
    player.setProcessor(&processor);
    player.audioDeviceAboutToStart(&device);

    juce::AudioBuffer<float> in(2, 512), out(2, 512);
    juce::Random random(3);
    const auto callback = [&] {
        mw::testing::fillNoise(in, random, 0.2f);
        player.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                2, 512, {});
    };

    // A knob waits for a controller; the controller arrives from an input the program opened.
    processor.midiLearn.beginLearning("masterOut");
    player.handleIncomingMidiMessage(nullptr, controller(21, 64));
    callback();
    EXPECT_EQ(processor.midiLearn.getControllerForParameter("masterOut"), 21);

    // From then on it moves the knob over its whole range.
    player.handleIncomingMidiMessage(nullptr, controller(21, 0));
    callback();
    EXPECT_FLOAT_EQ(mw::testing::valueOf(processor, "masterOut"), -48.0f);
    player.handleIncomingMidiMessage(nullptr, controller(21, 127));
    callback();
    EXPECT_FLOAT_EQ(mw::testing::valueOf(processor, "masterOut"), 12.0f);

    player.audioDeviceStopped();
    player.setProcessor(nullptr);
}
