/*
 * Turns a --preset argument into a ChosenPreset and builds the --list-presets text. choosePreset
 * tries, in order, a path, a file named after the text in the user folder, and the factory bank.
 * When all three miss, nearestNames ranks every reachable name by case-insensitive edit distance
 * and by containment, and offers up to three of them in the error. presetListing merges factory
 * names and user file names in one case-insensitive map, so that a name appears once, and marks
 * the user files whose text differs from the factory preset of that name. Every failure leaves
 * through fail as a one-line message.
 */
#include "PresetChoice.h"

#include "Failure.h"

#include "io/UserFolders.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"

#include <algorithm>
#include <map>

namespace mw::render
{
namespace
{
// Levenshtein distance over lowercased copies, keeping only one row of the table; for example
// "Hall" against "hal" gives 1.
int editDistanceIgnoringCase(const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    std::vector<int> row((size_t) y.length() + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = (int) j;
    for (int i = 1; i <= x.length(); ++i)
    {
        // diagonal keeps the previous row's value at j-1, which row[j-1] has just overwritten.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= y.length(); ++j)
        {
            const int above = row[(size_t) j];
            row[(size_t) j] =
                std::min({above + 1, row[(size_t) j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// User presets first, factory ones after, each name once.
juce::StringArray reachableNames(const juce::File& userFolder)
{
    juce::StringArray names;
    // An empty File stands for no user folder; then only factory names are offered.
    if (userFolder != juce::File())
        names = getPresetNames(userFolder);
    for (const auto& preset : factoryPresets())
        names.addIfNotAlreadyThere(preset.name);
    // Removes empty names, so an empty string is never suggested.
    names.removeEmptyStrings();
    return names;
}

// A few names close to a mistyped one: by edit distance, or holding it (or held by it) whole.
juce::StringArray nearestNames(const juce::String& typed, const juce::File& userFolder)
{
    std::vector<std::pair<int, juce::String>> close;
    for (const auto& name : reachableNames(userFolder))
    {
        const int distance = editDistanceIgnoringCase(typed, name);
        // Containment counts only for typed text of three characters or more, so that a single
        // letter does not match every name holding it.
        const bool contains =
            typed.length() >= 3 && (name.containsIgnoreCase(typed) || typed.containsIgnoreCase(name));
        // The allowed distance grows with the typed length: "hal" allows 2, and a nine-letter name
        // allows 3. A name found by containment ranks at distance 1 at most.
        if (distance <= std::max(2, typed.length() / 3) || contains)
            close.emplace_back(contains ? std::min(distance, 1) : distance, name);
    }
    // The sort is stable, so among equal distances user names keep their place ahead of factory
    // ones.
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    juce::StringArray nearest;
    for (size_t i = 0; i < close.size() && i < 3; ++i)
        nearest.add("\"" + close[i].second + "\"");
    return nearest;
}

ChosenPreset fromFile(const juce::File& file)
{
    juce::String error;
    auto contents = readPresetFile(file, error);
    if (!contents)
        fail(error);
    return {file.getFileNameWithoutExtension(), file.getFullPathName(), std::move(*contents)};
}
} // namespace

juce::File userPresetFolder()
{
    return io::presetsFolderIn(io::userDocumentsFolder());
}

ChosenPreset choosePreset(const juce::String& text, const juce::File& userFolder)
{
    const auto asFile = resolvePath(text);
    // Text that looks like a path is never looked up by name, so a missing path fails with
    // readPresetFile's own error rather than an unknown-name message.
    if (text.containsAnyOf("/\\") || text.endsWithIgnoreCase(".xml") || asFile.existsAsFile())
        return fromFile(asFile);

    if (userFolder != juce::File())
    {
        // The user folder is searched before the factory bank, so a user file of the same name
        // takes precedence.
        const auto userFile = userFolder.getChildFile(text + ".xml");
        if (userFile.existsAsFile())
            return fromFile(userFile);
    }

    if (const auto* factory = findFactoryPreset(text))
    {
        juce::String error;
        auto contents = parsePreset(factory->xml, error);
        if (!contents)
            fail("the factory preset \"" + text + "\" cannot be read: " + error);
        // The origin is only used in messages; no file path exists for a factory preset.
        return {factory->name, "the factory bank", std::move(*contents)};
    }

    // The message states each place that was searched and found nothing.
    const auto where = userFolder != juce::File()
                           ? "no file " + userFolder.getChildFile(text + ".xml").getFullPathName()
                           : juce::String("no user preset folder (no home folder)");
    const auto nearest = nearestNames(text, userFolder);
    fail("unknown preset \"" + text + "\": no such file here, " + where + ", no factory preset of that name" +
         (nearest.isEmpty() ? juce::String(" (--list-presets shows them all)")
                            : " (did you mean " + nearest.joinIntoString(" or ") + "?)"));
}

juce::String presetListing(const juce::File& userFolder)
{
    enum class Kind
    {
        user,
        factory,
        userInPlaceOfFactory
    };
    // Sorted as the preset box sorts, ignoring case.
    struct IgnoringCase
    {
        bool operator()(const juce::String& a, const juce::String& b) const
        {
            // Ties under case-insensitive comparison are broken case-sensitively, so that two
            // names that differ only in case stay as separate entries.
            const int c = a.compareIgnoreCase(b);
            return c != 0 ? c < 0 : a < b;
        }
    };
    std::map<juce::String, Kind, IgnoringCase> presets;
    // Factory names are entered first; a user name of the same text then overwrites the kind.
    for (const auto& preset : factoryPresets())
        presets[preset.name] = Kind::factory;

    if (userFolder != juce::File())
        for (const auto& name : getPresetNames(userFolder))
        {
            if (name.isEmpty())
                continue;
            const auto* factory = findFactoryPreset(name);
            // The bank's own copy, put there for the preset box, is still the factory preset.
            if (factory == nullptr)
                presets[name] = Kind::user;
            else if (userFolder.getChildFile(name + ".xml").loadFileAsString() != factory->xml)
                presets[name] = Kind::userInPlaceOfFactory;
        }

    juce::String text = userFolder != juce::File()
                            ? "User presets in " + userFolder.getFullPathName() + ", then factory presets:\n"
                            : juce::String("No user preset folder (no home folder); factory presets:\n");
    if (presets.empty())
        text << "  (none)\n";
    for (const auto& [name, kind] : presets)
        text << (kind == Kind::factory ? "  factory  " : "  user     ") << name
             << (kind == Kind::userInPlaceOfFactory ? "  (in place of the factory preset of that name)" : "")
             << "\n";
    return text;
}
} // namespace mw::render
