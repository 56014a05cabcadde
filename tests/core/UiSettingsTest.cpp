#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
// Writes the per-user settings file the way a previous instance would have left it.
void writeSettings(const std::function<void(juce::PropertiesFile&)>& fill)
{
    juce::PropertiesFile file(mw::UiSettings::makeOptions("Mottlewisp"));
    file.clear();
    fill(file);
    ASSERT_TRUE(file.saveIfNeeded());
}

std::set<juce::String> rootPropertyNames(const juce::ValueTree& tree)
{
    std::set<juce::String> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.insert(tree.getPropertyName(i).toString());
    return names;
}
} // namespace

TEST(UiSettings, FileLivesInTheMakersFolderUnderHome)
{
    const auto file = mw::UiSettings::makeOptions("Mottlewisp").getDefaultFile();
    EXPECT_EQ(file.getFileName(), "Mottlewisp.settings");
    EXPECT_EQ(file.getParentDirectory().getFileName(), "QUIVEN");
    EXPECT_TRUE(file.isAChildOf(juce::File::getSpecialLocation(juce::File::userHomeDirectory)));

    const auto o = mw::UiSettings::makeOptions("Mottlewisp");
    EXPECT_EQ(o.millisecondsBeforeSaving, 1000);
    EXPECT_EQ(o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE(o.ignoreCaseOfKeyNames);
    EXPECT_FALSE(o.commonToAllUsers);
    EXPECT_EQ(o.osxLibrarySubFolder, "Application Support");
}

TEST(UiSettings, FirstRunTreeHasNoUiProperties)
{
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(p.parameters.state.getNumProperties(), 0);
}

TEST(UiSettings, RememberedValuesAppearOnANewInstancesTreeAndBlob)
{
    writeSettings([](juce::PropertiesFile& f) {
        f.setValue("uiScale", 1.25);
        f.setValue("uiLfoExpanded", 0);
    });

    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(rootPropertyNames(p.parameters.state), (std::set<juce::String>{"uiScale", "uiLfoExpanded"}));
    EXPECT_DOUBLE_EQ((double) p.parameters.state["uiScale"], 1.25);
    EXPECT_EQ((int) p.parameters.state["uiLfoExpanded"], 0);
    EXPECT_FALSE(p.undoManager.canUndo());

    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumAttributes(), 2);
    EXPECT_DOUBLE_EQ(xml->getDoubleAttribute("uiScale"), 1.25);
    EXPECT_EQ(xml->getIntAttribute("uiLfoExpanded", 1), 0);
}

TEST(UiSettings, ProjectStateReplacesRememberedValues)
{
    writeSettings([](juce::PropertiesFile& f) { f.setValue("uiScale", 1.25); });
    mw::MottlewispAudioProcessor source;
    source.parameters.state.removeProperty("uiScale", nullptr);
    source.parameters.state.setProperty("uiGateExpanded", 0, nullptr);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    mw::MottlewispAudioProcessor restored;
    restored.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_EQ(rootPropertyNames(restored.parameters.state), (std::set<juce::String>{"uiGateExpanded"}));
}

TEST(UiSettings, NonNumbersReadAsZeroAndUnknownKeysAreIgnored)
{
    writeSettings([](juce::PropertiesFile& f) {
        f.setValue("uiScale", "large");
        f.setValue("uiBandsExpanded", "yes");
        f.setValue("somethingElse", 4);
    });
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(rootPropertyNames(p.parameters.state), (std::set<juce::String>{"uiScale", "uiBandsExpanded"}));
    EXPECT_DOUBLE_EQ((double) p.parameters.state["uiScale"], 0.0);
    EXPECT_EQ((int) p.parameters.state["uiBandsExpanded"], 0);
}

TEST(UiSettings, AMalformedSettingsFileYieldsNoProperties)
{
    auto file = mw::UiSettings::makeOptions("Mottlewisp").getDefaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES><VALUE name=\"uiScale\" val=\"1.5\"")); // truncated
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(p.parameters.state.getNumProperties(), 0);
}

TEST(UiSettings, AValueWrittenByTheEditorIsSavedWhenTheInstanceGoes)
{
    {
        mw::MottlewispAudioProcessor p;
        p.uiSettings.settingsFile->setValue("uiScale", 0.75);
    }
    mw::MottlewispAudioProcessor next;
    EXPECT_DOUBLE_EQ((double) next.parameters.state["uiScale"], 0.75);
}
