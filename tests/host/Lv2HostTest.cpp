// The built LV2 bundle loaded through JUCE's LV2 hosting.
#include "HostedBundles.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <set>
#include <string>

// The folder holding the bundle is searched without recursion, and the search returns the
// identifiers it found; if the plug-in's URI is not among them, the failure prints every URI that
// was found.
TEST(Lv2Host, BundleIsFoundByItsUriAndRuns)
{
    juce::LV2PluginFormat format;
    const juce::File bundle(MOTTLEWISP_LV2_BUNDLE);
    const auto uris = format.searchPathsForPlugins(
        juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
    ASSERT_TRUE(uris.contains(MOTTLEWISP_LV2_URI)) << uris.joinIntoString(", ");

    juce::OwnedArray<juce::PluginDescription> types;
    // For LV2 the identifier passed here is the URI, not a file path, so this lookup needs the
    // search above to have run first.
    format.findAllTypesForFile(types, MOTTLEWISP_LV2_URI);
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0]->name, "Mottlewisp");
    EXPECT_EQ(types[0]->manufacturerName, "QUIVEN");
    EXPECT_EQ(types[0]->numInputChannels, 2);
    EXPECT_EQ(types[0]->numOutputChannels, 2);

    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;

    // LV2 hosts list parameters in their own order: compare the sets of names.
    std::multiset<std::string> expected{"Bypass"};
    // The host's list holds a Bypass beside the plug-in's own parameters. A multiset is used so
    // that a name appearing twice must also appear twice in the host's list.
    for (const auto& [id, name] : mw::testing::expectedIdsAndNames())
        expected.insert(name);
    std::multiset<std::string> actual;
    // The length limit of 1000 keeps names from being shortened before they are compared.
    for (auto* p : instance->getParameters())
        actual.insert(p->getName(1000).toStdString());
    EXPECT_EQ(actual, expected);

    // Twenty blocks of noise in [-0.5, 0.5) go through the instance, and the test stops at the
    // first sample that is not finite.
    instance->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    juce::Random random(9);
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        instance->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    instance->releaseResources();
}

// Controller changes the host sends with the audio reach MIDI learn in the LV2: a controller bound
// in the user's map moves its parameter (here the output level, heard in the output).
TEST(Lv2Host, HostMidiReachesMidiLearn)
{
    // The map is written before the plug-in is loaded and deleted once the levels have been
    // measured.
    const auto map = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                         .getChildFile("Mottlewisp/midimap.xml");
    ASSERT_TRUE(map.getParentDirectory().createDirectory());
    ASSERT_TRUE(map.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<MidiMap><Entry cc="21" param="masterOut"/></MidiMap>)"));

    auto hosted = mw::testing::loadLv2(48000.0, 512);
    ASSERT_NE(hosted.instance, nullptr);
    auto& instance = hosted.instance;
    instance->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::Random random(4);
    // The helper runs the given number of blocks of noise at amplitude 0.15 and returns the RMS of
    // every output sample in dB. The divisor is blocks × 512 samples × 2 channels, so 20 blocks
    // give 20480 samples.
    const auto levelOfBlocks = [&](juce::MidiBuffer midi, int blocks) {
        double sumSquares = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(ch, i, 0.3f * (random.nextFloat() - 0.5f));
            instance->processBlock(buffer, midi);
            // Clearing the MIDI here means a controller event is sent with the first block only.
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    sumSquares += (double) buffer.getSample(ch, i) * (double) buffer.getSample(ch, i);
        }
        return juce::Decibels::gainToDecibels(std::sqrt(sumSquares / (blocks * 1024.0)));
    };

    const double unchanged = levelOfBlocks({}, 20);
    juce::MidiBuffer controller;
    // Controller 21 is the one the map binds, and value 0 is the bottom of its range.
    controller.addEvent(juce::MidiMessage::controllerEvent(1, 21, 0), 0); // the lowest output level
    // This single block carries the controller event; its level is not used.
    levelOfBlocks(controller, 1);
    const double lowered = levelOfBlocks({}, 20);
    instance->releaseResources();
    map.deleteFile();

    // Out runs from -48 to +12 dB and starts at 0 dB.
    EXPECT_NEAR(lowered - unchanged, -48.0, 1.0);
}
