#include "BankOutput.h"

#include "Bank.h"
#include "Design.h"
#include "Failure.h"

#include "io/SafeFileWrite.h"
#include "presets/PresetLibrary.h"

#include <algorithm>
#include <iostream>

namespace mw::presets
{
namespace
{
// A name the preset library would refuse, or a second preset of one name, fails the whole bank.
void claimName(const PresetDesign& design, juce::StringArray& names)
{
    if (const auto problem = presetNameProblem(design.name); problem.isNotEmpty())
        fail(juce::String(design.name) + ": " + problem);
    if (names.contains(design.name, true))
        fail(juce::String(design.name) + ": a second preset of that name");
    names.add(design.name);
}

// Whether the design's file differed from what it makes (and, unless checkOnly, was written).
bool writePreset(const juce::File& folder, const PresetDesign& design, bool checkOnly)
{
    const auto text = presetText(design);
    const auto file = folder.getChildFile(juce::String(design.name) + ".xml");
    // Only a changed file is written, so an unchanged bank does not rebuild the plug-in.
    if (file.existsAsFile() && file.loadFileAsString() == text)
        return false;
    if (checkOnly)
        std::cout << "differs: " << file.getFileName() << "\n";
    else if (const auto written = io::replaceFileContents(file, text); written.failed())
        fail("cannot write " + file.getFullPathName() + ": " + written.getErrorMessage());
    return true;
}

// Removes (or with checkOnly lists) the .xml files that are not one of the names; how many.
int removeStrays(const juce::File& folder, const juce::StringArray& names, bool checkOnly)
{
    int removed = 0;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.xml"))
    {
        // Exactly: on a file system that tells case apart, "drum chop highs.xml" is another preset.
        if (names.contains(file.getFileNameWithoutExtension()))
            continue;
        ++removed;
        if (checkOnly)
            std::cout << "not in the table: " << file.getFileName() << "\n";
        else if (!file.deleteFile())
            fail("cannot remove " + file.getFullPathName());
    }
    return removed;
}
} // namespace

int writeBank(const juce::File& folder, bool checkOnly)
{
    if (!folder.isDirectory() && !checkOnly && folder.createDirectory().failed())
        fail("cannot create " + folder.getFullPathName());

    int changed = 0, unchanged = 0;
    juce::StringArray names;
    for (const auto& design : presetDesigns())
    {
        claimName(design, names);
        ++(writePreset(folder, design, checkOnly) ? changed : unchanged);
    }
    const int removed = removeStrays(folder, names, checkOnly);

    std::cout << (checkOnly ? "would write " : "wrote ") << changed << ", unchanged " << unchanged
              << (checkOnly ? ", would remove " : ", removed ") << removed << " in "
              << folder.getFullPathName() << "\n";
    return changed + removed;
}

void printReadme()
{
    std::cout << "## Factory presets\n\n"
                 "The first time the plug-in runs for a user it installs these presets into the preset "
                 "folder, where they can be changed like any other, and a factory preset the user deletes "
                 "stays deleted.\n\n"
                 "| Preset | What it is for |\n"
                 "|---|---|\n";
    auto designs = presetDesigns();
    std::sort(designs.begin(), designs.end(), [](const PresetDesign& a, const PresetDesign& b) {
        return juce::String(a.name).compareIgnoreCase(b.name) < 0;
    });
    for (const auto& design : designs)
        std::cout << "| " << design.name << " | " << design.purpose << " |\n";
}
} // namespace mw::presets
