#include "core/UserFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(UserFolders, MidiMapAndPresetsLiveInTheDocumentsFolder)
{
    const auto docs = mw::userDocumentsFolder();
    ASSERT_FALSE(docs.getFullPathName().isEmpty());
    EXPECT_TRUE(docs.isAChildOf(juce::File(mwtest::testHome())));
    EXPECT_EQ(mw::getMidiMapFile(), docs.getChildFile("Mottlewisp/midimap.xml"));
    EXPECT_EQ(mw::presetsFolderIn(docs), docs.getChildFile("Mottlewisp/Presets"));
}

TEST(UserFolders, NoDocumentsFolderMeansNoLocation)
{
    // A host started without a home directory: nothing may be read or written relative to
    // the working directory or the file system root.
    mwtest::ScopedEnv home("HOME", "");
    EXPECT_TRUE(mw::userDocumentsFolder().getFullPathName().isEmpty());
    EXPECT_TRUE(mw::getMidiMapFile().getFullPathName().isEmpty());
    EXPECT_TRUE(mw::midiMapFileIn(juce::File()).getFullPathName().isEmpty());
    EXPECT_TRUE(mw::presetsFolderIn(juce::File()).getFullPathName().isEmpty());
}
