#include "presets/FactoryPresets.h"

#include "io/FileLock.h"
#include "io/SafeFileWrite.h"
#include "io/UserFolders.h"
#include "presets/FactoryPresetData.h"

#include <algorithm>
#include <array>

namespace mw
{
namespace
{
// The bank version that brought each preset added after the first bank; every preset not listed
// came with the first. Adding presets to a released bank: raise kFactoryBankVersion and list them
// here with it, so that users who have the bank get only those.
struct LaterPreset
{
    const char* name;
    int introducedIn;
};
constexpr std::array<LaterPreset, 0> kLaterPresets{};

// Writing a bank of small files takes milliseconds; a holder that keeps the lock far longer has
// stopped, and the message thread must not wait for it.
constexpr int kInstallLockTimeoutMs = 2000;

int introducedIn(const juce::String& name)
{
    for (const auto& later : kLaterPresets)
        if (name == juce::String::fromUTF8(later.name))
            return later.introducedIn;
    return 1;
}

std::vector<FactoryPreset> readBank()
{
    std::vector<FactoryPreset> bank;
    for (int i = 0; i < factory_data::numFiles; ++i)
    {
        const auto& file = factory_data::files[i];
        const auto name = juce::String::fromUTF8(file.fileName).dropLastCharacters(4);
        bank.push_back(
            {name, juce::String::fromUTF8((const char*) file.data, file.size), introducedIn(name)});
    }
    std::sort(bank.begin(), bank.end(), [](const FactoryPreset& a, const FactoryPreset& b) {
        return a.name.compareIgnoreCase(b.name) < 0;
    });
    return bank;
}

int recordedVersion(juce::PropertiesFile& settings)
{
    return settings.getIntValue(kFactoryBankVersionKey, 0);
}

// Another instance may be making the same folders: its mkdir makes ours fail half way.
bool makeFolder(const juce::File& folder)
{
    for (int attempt = 0; attempt < 3 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}

// Every preset newer than the recorded version that has no file of its name yet. Keeps going past
// a failure, so the user gets what can be written; true when nothing failed.
bool writeNewPresets(const std::vector<FactoryPreset>& bank, int recorded, const juce::File& folder)
{
    bool allWritten = true;
    for (const auto& preset : bank)
    {
        if (preset.introducedIn <= recorded)
            continue;
        const auto file = folder.getChildFile(preset.name + ".xml");
        if (file.exists())
            continue;
        if (io::replaceFileContents(file, preset.xml).failed())
            allWritten = false;
    }
    return allWritten;
}

// Saved at once rather than on the settings file's timer: the record has to be on disk before
// the lock goes, so the next instance to take it sees it.
bool record(juce::PropertiesFile& settings, int bankVersion)
{
    const auto previous = settings.getValue(kFactoryBankVersionKey);
    const bool hadPrevious = settings.containsKey(kFactoryBankVersionKey);
    {
        // Set without the change notification, which would start the save timer from whatever
        // thread constructs the processor.
        const juce::ScopedLock sl(settings.getLock());
        settings.getAllProperties().set(kFactoryBankVersionKey, juce::String(bankVersion));
    }
    if (settings.save())
        return true;

    // Not recorded on disk: not in memory either, or a later save of the editor's settings would
    // record an install that did not happen.
    const juce::ScopedLock sl(settings.getLock());
    if (hadPrevious)
        settings.getAllProperties().set(kFactoryBankVersionKey, previous);
    else
        settings.getAllProperties().remove(kFactoryBankVersionKey);
    return false;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> bank = readBank();
    return bank;
}

const FactoryPreset* findFactoryPreset(const juce::String& name)
{
    const auto& bank = factoryPresets();
    const auto found = std::find_if(bank.begin(), bank.end(),
                                    [&](const FactoryPreset& preset) { return preset.name == name; });
    return found != bank.end() ? &*found : nullptr;
}

FactoryBankInstall installFactoryBank(const std::vector<FactoryPreset>& bank, int bankVersion,
                                      const juce::File& presetsFolder, juce::PropertiesFile& settings)
{
    if (recordedVersion(settings) >= bankVersion)
        return FactoryBankInstall::alreadyInstalled;

    // Without a home the settings file's path points at the file system root, and the preset
    // folder has no dependable place: write neither.
    if (presetsFolder.getFullPathName().isEmpty())
        return FactoryBankInstall::noFolder;

    const auto settingsFile = settings.getFile();
    if (settingsFile.getFullPathName().isEmpty() || !makeFolder(settingsFile.getParentDirectory()))
        return FactoryBankInstall::notNow;

    const io::ExclusiveFileLock lock(settingsFile, kInstallLockTimeoutMs);
    if (!lock.isLocked() && !lock.locksUnsupported())
        return FactoryBankInstall::notNow;

    // Another instance may have installed since this one read the file.
    settings.reload();
    const int recorded = recordedVersion(settings);
    if (recorded >= bankVersion)
        return FactoryBankInstall::alreadyInstalled;

    if (!makeFolder(presetsFolder) || !writeNewPresets(bank, recorded, presetsFolder))
        return FactoryBankInstall::notNow;

    return record(settings, bankVersion) ? FactoryBankInstall::installed : FactoryBankInstall::notNow;
}

FactoryBankInstall installFactoryBank(juce::PropertiesFile& settings)
{
    // Looked up before the documents folder, which takes reading the desktop's folder settings.
    if (recordedVersion(settings) >= kFactoryBankVersion)
        return FactoryBankInstall::alreadyInstalled;
    return installFactoryBank(factoryPresets(), kFactoryBankVersion,
                              io::presetsFolderIn(io::userDocumentsFolder()), settings);
}
} // namespace mw
