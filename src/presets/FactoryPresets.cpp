#include "presets/FactoryPresets.h"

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

int recordedVersion(io::SettingsFile& settings)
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
                                      const juce::File& presetsFolder, io::SettingsFile& settings)
{
    if (recordedVersion(settings) >= bankVersion)
        return FactoryBankInstall::alreadyInstalled;

    // Without a home the settings file has no dependable place, and neither has the preset
    // folder: write neither.
    if (presetsFolder.getFullPathName().isEmpty() || settings.getFile().getFullPathName().isEmpty())
        return FactoryBankInstall::noFolder;

    // Decided, written and recorded under the settings file's lock, with the file as it is now:
    // another instance may have installed since this one read it. The record is written at once,
    // before the lock goes, so the next instance to take it sees it; and a record is never
    // lowered, so a build with an older bank leaves a newer record alone.
    auto result = FactoryBankInstall::notNow;
    const auto update = settings.update(
        [&](juce::StringPairArray& values) {
            const int recorded = values.getValue(kFactoryBankVersionKey, "0").getIntValue();
            if (recorded >= bankVersion)
            {
                result = FactoryBankInstall::alreadyInstalled;
                return false;
            }
            if (!makeFolder(presetsFolder) || !writeNewPresets(bank, recorded, presetsFolder))
                return false;
            values.set(kFactoryBankVersionKey, juce::String(bankVersion));
            result = FactoryBankInstall::installed;
            return true;
        },
        kInstallLockTimeoutMs);

    // Not recorded on disk: nothing is recorded in this instance either.
    return update == io::SettingsFile::Update::failed ? FactoryBankInstall::notNow : result;
}

FactoryBankInstall installFactoryBank(io::SettingsFile& settings)
{
    // Looked up before the documents folder, which takes reading the desktop's folder settings.
    if (recordedVersion(settings) >= kFactoryBankVersion)
        return FactoryBankInstall::alreadyInstalled;
    return installFactoryBank(factoryPresets(), kFactoryBankVersion,
                              io::presetsFolderIn(io::userDocumentsFolder()), settings);
}
} // namespace mw
