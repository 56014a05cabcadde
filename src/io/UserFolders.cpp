#include "io/UserFolders.h"

namespace mw::io
{
juce::File userDocumentsFolder()
{
    // Without a home directory the framework would resolve "~/Documents" against an empty
    // base, giving a folder at the root of the file system.
    if (juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().isEmpty())
        return {};

    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

juce::File midiMapFileIn(const juce::File& documentsFolder)
{
    if (documentsFolder.getFullPathName().isEmpty())
        return {};
    return documentsFolder.getChildFile("Mottlewisp").getChildFile("midimap.xml");
}

juce::File getMidiMapFile()
{
    return midiMapFileIn(userDocumentsFolder());
}

juce::File presetsFolderIn(const juce::File& documentsFolder)
{
    if (documentsFolder.getFullPathName().isEmpty())
        return {};
    return documentsFolder.getChildFile("Mottlewisp").getChildFile("Presets");
}
} // namespace mw::io
