#include "io/UserFolders.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(UserFolders, MidiMapAndPresetsLiveInTheDocumentsFolder)
{
    const auto docs = mw::io::userDocumentsFolder();
    ASSERT_FALSE(docs.getFullPathName().isEmpty());
    EXPECT_TRUE(docs.isAChildOf(juce::File(mw::testing::testHome())));
    EXPECT_EQ(mw::io::getMidiMapFile(), docs.getChildFile("Mottlewisp/midimap.xml"));
    EXPECT_EQ(mw::io::presetsFolderIn(docs), docs.getChildFile("Mottlewisp/Presets"));
}

TEST(UserFolders, NoDocumentsFolderMeansNoLocation)
{
    // A host started without a home directory: nothing may be read or written relative to
    // the working directory or the file system root.
    mw::testing::ScopedEnv home("HOME", "");
    EXPECT_TRUE(mw::io::userDocumentsFolder().getFullPathName().isEmpty());
    EXPECT_TRUE(mw::io::getMidiMapFile().getFullPathName().isEmpty());
    EXPECT_TRUE(mw::io::midiMapFileIn(juce::File()).getFullPathName().isEmpty());
    EXPECT_TRUE(mw::io::presetsFolderIn(juce::File()).getFullPathName().isEmpty());
}
