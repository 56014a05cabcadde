// Through the processor, as the plug-in wrappers drive it.

#include "core/PluginProcessor.h"
#include "io/UserFolders.h"
#include "midi/MidiLearnHelpers.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using mw::testing::controller;
using mw::testing::removeUserFiles;
using mw::testing::valueOf;

// The map is written before the processor exists, because its constructor reads the map.
TEST(MidiLearnInProcessor, AMapFileInTheDocumentsFolderDrivesANewInstance)
{
    const auto file = mw::io::getMidiMapFile();
    // The map path must lie under the test home, so the file written next belongs to the test.
    ASSERT_TRUE(file.isAChildOf(juce::File(mw::testing::testHome())));
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<MidiMap><Entry cc=\"74\" param=\"bandCenter1\"/></MidiMap>"));

    mw::MottlewispAudioProcessor p;
    // The binding is in place before prepareToPlay, and a map that was just read counts as saved.
    EXPECT_EQ(p.midiLearn.getControllerForParameter("bandCenter1"), 74);
    EXPECT_FALSE(p.midiLearn.hasUnsavedChanges());
    p.prepareToPlay(44100.0, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    buffer.clear();
    // Controller 74 is sent on channel 5, and value 127 sets bandCenter1 to 20000.
    auto midi = controller(5, 74, 127);
    p.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(valueOf(p, "bandCenter1"), 20000.0f);
    EXPECT_EQ(midi.getNumEvents(), 1); // the MIDI buffer is left as it was
}

TEST(MidiLearnInProcessor, WithoutADocumentsFolderTheMapIsNeitherReadNorWritten)
{
    removeUserFiles();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto scratch = juce::File(mw::testing::testHome()).getChildFile("cwd");
    ASSERT_TRUE(scratch.createDirectory());
    ASSERT_TRUE(scratch.setAsCurrentWorkingDirectory());
    // Recorded beforehand, since /Documents may already exist on the machine.
    const bool rootDocumentsExisted = juce::File("/Documents").exists();

    {
        // With HOME empty there is no documents folder. Saving must then write nothing in the
        // working directory, the root or the test home, yet it still clears the unsaved flag.
        mw::testing::ScopedEnv home("HOME", "");
        mw::MottlewispAudioProcessor p;
        p.midiLearn.beginLearning("grainMix0");
        p.midiLearn.processControllerChange(1, 0, p.parameters);
        ASSERT_TRUE(p.midiLearn.hasUnsavedChanges());
        p.midiLearn.saveMappings();
        EXPECT_FALSE(p.midiLearn.hasUnsavedChanges());
    }

    EXPECT_EQ(scratch.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE(juce::File(mw::testing::testHome()).getChildFile("Documents/Mottlewisp").exists());
    EXPECT_EQ(juce::File("/Documents").exists(), rootDocumentsExisted);
    EXPECT_FALSE(juce::File("/Mottlewisp").exists());
    cwd.setAsCurrentWorkingDirectory();
}
