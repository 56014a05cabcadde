// The factory bank put into the user's preset folder: what a fresh home gets, what the user's own
// files and deletions keep, later bank versions, no home, folders that cannot be written, and
// instances (threads, processes) starting at the same time.
#include "TestBank.h"
#include "core/PluginProcessor.h"
#include "io/FileLock.h"
#include "io/UserFolders.h"
#include "presets/PresetLibrary.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

using mw::FactoryBankInstall;
using mw::FactoryPreset;
using mw::testing::testBank;
using mw::testing::testPreset;

namespace
{
// A file's bytes, compared whole and shown short: a failure prints the size and the beginning,
// not tens of kilobytes per preset.
struct Content
{
    std::string bytes;
    bool operator==(const Content& other) const { return bytes == other.bytes; }
};

void PrintTo(const Content& content, std::ostream* out)
{
    *out << content.bytes.size() << " bytes \"" << content.bytes.substr(0, 48) << "...\"";
}

using Files = std::map<std::string, Content>; // path in the folder -> its content

juce::File home()
{
    return juce::File(mw::testing::testHome());
}

juce::File presetsFolder()
{
    return mw::io::presetsFolderIn(mw::io::userDocumentsFolder());
}

juce::File presetFile(const juce::String& name)
{
    return presetsFolder().getChildFile(name + ".xml");
}

juce::File settingsPath()
{
    return mw::UiSettings::settingsFileFor("Mottlewisp");
}

// The settings file as an instance starting now reads it (saved only when asked to, or when it
// goes).
std::unique_ptr<mw::io::SettingsFile> openSettings()
{
    return std::make_unique<mw::io::SettingsFile>(settingsPath(), 0);
}

// The bank version on disk; empty when none is recorded.
juce::String recordedVersion()
{
    return openSettings()->getValue(mw::kFactoryBankVersionKey);
}

juce::File settingsLockFile()
{
    return mw::io::ExclusiveFileLock::lockFileFor(settingsPath());
}

// Everything in a folder and below, hidden files (a temporary or lock file) included.
Files filesIn(const juce::File& folder)
{
    Files files;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true))
    {
        juce::MemoryBlock bytes;
        if (!f.isDirectory())
            f.loadFileAsData(bytes);
        files[f.getRelativePathFrom(folder).toStdString()] = {
            f.isDirectory() ? "<folder>" : bytes.toString().toStdString()};
    }
    return files;
}

Files filesOf(const std::vector<FactoryPreset>& bank)
{
    Files files;
    for (const auto& preset : bank)
        files[(preset.name + ".xml").toStdString()] = {preset.xml.toStdString()};
    return files;
}

// An instance starting now, installing a bank of the tests' own.
FactoryBankInstall install(const std::vector<FactoryPreset>& bank, int bankVersion)
{
    auto settings = openSettings();
    return mw::installFactoryBank(bank, bankVersion, presetsFolder(), *settings);
}

void writeBytes(const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

void startFromEmptyHome()
{
    home().deleteRecursively();
    home().createDirectory();
}
} // namespace

TEST(FactoryBankInstall, EveryPresetCanBeInstalledUnderItsNameFromTheVersionThatBroughtIt)
{
    int newest = 0;
    for (const auto& preset : mw::factoryPresets())
    {
        SCOPED_TRACE(preset.name);
        EXPECT_EQ(mw::presetNameProblem(preset.name), "");
        EXPECT_GE(preset.introducedIn, 1);
        EXPECT_LE(preset.introducedIn, mw::kFactoryBankVersion);
        newest = std::max(newest, preset.introducedIn);
    }
    // A raised version with no preset of its own would install nothing new.
    if (!mw::factoryPresets().empty())
    {
        EXPECT_EQ(newest, mw::kFactoryBankVersion);
    }
}

TEST(FactoryBankInstall, AFreshHomeGetsEveryPresetAsWrittenAndTheVersionRecorded)
{
    auto bank = testBank(5);
    bank.push_back(testPreset(juce::String::fromUTF8("\xc3\x9cnder Glass"), 9)); // beyond ASCII
    ASSERT_FALSE(presetsFolder().exists());

    EXPECT_EQ(install(bank, 1), FactoryBankInstall::installed);
    EXPECT_EQ(filesIn(presetsFolder()), filesOf(bank));
    EXPECT_EQ(recordedVersion(), "1");
    EXPECT_FALSE(settingsLockFile().exists());

    // Once recorded, a start looks no further: a folder the user emptied stays empty.
    presetsFolder().deleteRecursively();
    EXPECT_EQ(install(bank, 1), FactoryBankInstall::alreadyInstalled);
    EXPECT_FALSE(presetsFolder().exists());
}

TEST(FactoryBankInstall, AFileOfTheSameNameKeepsItsContent)
{
    const auto bank = testBank(3);
    const std::string mine = "<?xml version=\"1.0\"?>\r\n<Parameters presetName=\"Preset 02\">"
                             "<PARAM id=\"grainMix0\" value=\"0.25\"/></Parameters>\r\n";
    const std::string other = "<Parameters presetName=\"My Own\"/>";
    writeBytes(presetFile("Preset 02"), mine);
    writeBytes(presetFile("My Own"), other);

    EXPECT_EQ(install(bank, 1), FactoryBankInstall::installed);
    auto expected = filesOf(bank);
    expected["Preset 02.xml"] = {mine};
    expected["My Own.xml"] = {other};
    EXPECT_EQ(filesIn(presetsFolder()), expected);
    EXPECT_EQ(recordedVersion(), "1");
}

TEST(FactoryBankInstall, ADeletedPresetStaysDeleted)
{
    const auto bank = testBank(4);
    ASSERT_EQ(install(bank, 1), FactoryBankInstall::installed);
    ASSERT_TRUE(presetFile("Preset 03").deleteFile());

    EXPECT_EQ(install(bank, 1), FactoryBankInstall::alreadyInstalled);
    auto expected = filesOf(bank);
    expected.erase("Preset 03.xml");
    EXPECT_EQ(filesIn(presetsFolder()), expected);
}

TEST(FactoryBankInstall, ALaterVersionAddsOnlyItsNewPresets)
{
    const auto first = testBank(4, "First");
    auto second = first;
    for (const auto& preset : testBank(2, "Second", 2))
        second.push_back(preset);

    ASSERT_EQ(install(first, 1), FactoryBankInstall::installed);
    ASSERT_TRUE(presetFile("First 02").deleteFile());
    const std::string edited = "<Parameters presetName=\"First 03\"/>"; // saved over by the user
    writeBytes(presetFile("First 03"), edited);

    EXPECT_EQ(install(second, 2), FactoryBankInstall::installed);
    auto expected = filesOf(second);
    expected.erase("First 02.xml");
    expected["First 03.xml"] = {edited};
    EXPECT_EQ(filesIn(presetsFolder()), expected);
    EXPECT_EQ(recordedVersion(), "2");

    // An older build started afterwards (another host still has it) adds nothing and keeps the
    // newer record.
    ASSERT_TRUE(presetFile("Second 01").deleteFile());
    expected.erase("Second 01.xml");
    EXPECT_EQ(install(first, 1), FactoryBankInstall::alreadyInstalled);
    EXPECT_EQ(filesIn(presetsFolder()), expected);
    EXPECT_EQ(recordedVersion(), "2");
}

TEST(FactoryBankInstall, AHomeThatNeverHadTheBankGetsThePresetsOfEveryVersion)
{
    auto bank = testBank(3, "First");
    for (const auto& preset : testBank(2, "Second", 2))
        bank.push_back(preset);
    EXPECT_EQ(install(bank, 2), FactoryBankInstall::installed);
    EXPECT_EQ(filesIn(presetsFolder()), filesOf(bank));
    EXPECT_EQ(recordedVersion(), "2");
}

TEST(FactoryBankInstall, WithoutAHomeNothingIsWrittenOrRecorded)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto scratch = home().getChildFile("cwd");
    ASSERT_TRUE(scratch.createDirectory());
    ASSERT_TRUE(scratch.setAsCurrentWorkingDirectory());
    // Without a home the framework names a settings folder at the root, where this test may be
    // allowed to write.
    const juce::StringArray atRoot{"/QUIVEN", "/Documents", "/Mottlewisp"};
    std::map<juce::String, bool> existedAtRoot;
    for (const auto& path : atRoot)
        existedAtRoot[path] = juce::File(path).exists();

    {
        mw::testing::ScopedEnv noHome("HOME", "");
        ASSERT_TRUE(mw::io::userDocumentsFolder().getFullPathName().isEmpty());
        auto settings = openSettings();
        EXPECT_EQ(mw::installFactoryBank(testBank(3), 1, presetsFolder(), *settings),
                  FactoryBankInstall::noFolder);
        EXPECT_FALSE(settings->containsKey(mw::kFactoryBankVersionKey));

        const mw::MottlewispAudioProcessor processor; // with the plug-in's own bank
        EXPECT_FALSE(processor.uiSettings.settingsFile->containsKey(mw::kFactoryBankVersionKey));
    }
    cwd.setAsCurrentWorkingDirectory();

    EXPECT_EQ(filesIn(home()), (Files{{"cwd", {"<folder>"}}}));
    for (const auto& path : atRoot)
        EXPECT_EQ(juce::File(path).exists(), existedAtRoot[path]) << path;
}

TEST(FactoryBankInstall, WhatCannotBeWrittenIsNotRecordedAndALaterStartInstalls)
{
    const auto bank = testBank(4);
    const auto settingsFile = settingsPath();
    std::optional<mw::testing::ScopedFileSizeLimit> fullDisk;
    std::optional<mw::io::ExclusiveFileLock> otherInstance;
    const auto blockingFile = presetsFolder().getParentDirectory();

    struct Obstacle
    {
        const char* what;
        std::function<void()> put;
        std::function<void()> remove;
    };
    const Obstacle obstacles[] = {
        {"a file where the preset folder's parent belongs", [&] { writeBytes(blockingFile, "x"); },
         [&] { blockingFile.deleteFile(); }},
        // A preset is some ten kilobytes: none fits.
        {"a full disk",
         [&] {
             fullDisk.emplace(1000);
             ASSERT_TRUE(fullDisk->ok());
         },
         [&] { fullDisk.reset(); }},
        {"a folder where the settings file belongs", [&] { ASSERT_TRUE(settingsFile.createDirectory()); },
         [&] { settingsFile.deleteRecursively(); }},
        // Stopped while installing, say: after a while this one gives up for now.
        {"another instance holding the lock",
         [&] {
             ASSERT_TRUE(settingsFile.getParentDirectory().createDirectory());
             otherInstance.emplace(settingsFile, 0);
             ASSERT_TRUE(otherInstance->isLocked());
         },
         [&] { otherInstance.reset(); }},
    };

    for (const auto& obstacle : obstacles)
    {
        SCOPED_TRACE(obstacle.what);
        startFromEmptyHome();
        obstacle.put();
        auto settings = openSettings();
        EXPECT_EQ(mw::installFactoryBank(bank, 1, presetsFolder(), *settings), FactoryBankInstall::notNow);
        // Not even in this instance's memory, which its editor saves later.
        EXPECT_FALSE(settings->containsKey(mw::kFactoryBankVersionKey));
        obstacle.remove();
        EXPECT_EQ(recordedVersion(), "");
        EXPECT_FALSE(settingsLockFile().exists());

        // Whatever did get written is whole.
        const auto expected = filesOf(bank);
        for (const auto& [name, bytes] : filesIn(presetsFolder()))
        {
            ASSERT_TRUE(expected.count(name) == 1) << name;
            EXPECT_EQ(bytes, expected.at(name)) << name << " is not whole";
        }

        EXPECT_EQ(install(bank, 1), FactoryBankInstall::installed);
        EXPECT_EQ(filesIn(presetsFolder()), expected);
        EXPECT_EQ(recordedVersion(), "1");
    }
}

TEST(FactoryBankInstall, ANewHomeGetsThePluginsBankAndADeletedPresetStaysDeleted)
{
    const auto& bank = mw::factoryPresets();
    {
        auto settings = openSettings();
        settings->setValue("uiScale", 1.25);
        ASSERT_TRUE(settings->save());
    }
    {
        const mw::MottlewispAudioProcessor processor;
        EXPECT_DOUBLE_EQ((double) processor.parameters.state["uiScale"], 1.25);
    }
    EXPECT_EQ(filesIn(presetsFolder()), filesOf(bank));
    EXPECT_EQ(recordedVersion(), juce::String(mw::kFactoryBankVersion));
    EXPECT_DOUBLE_EQ(openSettings()->getDoubleValue("uiScale"), 1.25); // the editor's settings kept

    ASSERT_FALSE(bank.empty()) << "the plug-in has no factory presets";
    ASSERT_TRUE(presetFile(bank.front().name).deleteFile());
    const mw::MottlewispAudioProcessor nextStart;
    auto expected = filesOf(bank);
    expected.erase((bank.front().name + ".xml").toStdString());
    EXPECT_EQ(filesIn(presetsFolder()), expected);
}

TEST(FactoryBankInstall, AFolderThatCannotBeMadeIsLeftToALaterStart)
{
    const auto blockingFile = presetsFolder().getParentDirectory();
    writeBytes(blockingFile, "x");
    {
        const mw::MottlewispAudioProcessor processor;
    }
    EXPECT_EQ(recordedVersion(), "");

    ASSERT_TRUE(blockingFile.deleteFile());
    const mw::MottlewispAudioProcessor later;
    EXPECT_EQ(filesIn(presetsFolder()), filesOf(mw::factoryPresets()));
    EXPECT_EQ(recordedVersion(), juce::String(mw::kFactoryBankVersion));
}

namespace
{
// Another instance installing in a process of its own, by itself: what it printed.
juce::String installInAnotherProcess(const char* mode)
{
    const auto signals = home().getChildFile("signals");
    const auto go = signals.getChildFile("go");
    if (!signals.createDirectory() || !go.create())
    {
        ADD_FAILURE() << "cannot make " << go.getFullPathName();
        return {};
    }
    juce::ChildProcess process;
    const juce::StringArray command{MOTTLEWISP_FACTORY_BANK_INSTALLER, mode,
                                    signals.getChildFile("ready").getFullPathName(), go.getFullPathName()};
    if (!process.start(command))
    {
        ADD_FAILURE() << "cannot start " << command.joinIntoString(" ");
        return {};
    }
    if (!process.waitForProcessToFinish(120000))
    {
        process.kill();
        ADD_FAILURE() << "the installer did not finish";
    }
    signals.deleteRecursively();
    return process.readAllProcessOutput().trim();
}
} // namespace

// An instance whose install could not write (the documents folder not writable for a moment)
// stays open while another, in another process, installs; when the first saves its editor's
// settings, the other's record stays, and the next start leaves a deleted preset deleted.
TEST(FactoryBankInstall, AnInstanceThatCouldNotInstallKeepsTheRecordAnotherMade)
{
    const auto blockingFile = presetsFolder().getParentDirectory();
    writeBytes(blockingFile, "x");
    auto first = std::make_unique<mw::MottlewispAudioProcessor>();
    ASSERT_EQ(recordedVersion(), "");
    ASSERT_TRUE(blockingFile.deleteFile());

    installInAnotherProcess("processor");
    ASSERT_EQ(recordedVersion(), juce::String(mw::kFactoryBankVersion));
    const auto& bank = mw::factoryPresets();
    ASSERT_FALSE(bank.empty()) << "the plug-in has no factory presets";
    ASSERT_TRUE(presetFile(bank.front().name).deleteFile());

    // The editor of the first instance is resized, and the instance closes.
    first->uiSettings.settingsFile->setValue("uiScale", 1.5);
    first.reset();
    EXPECT_EQ(recordedVersion(), juce::String(mw::kFactoryBankVersion));
    EXPECT_DOUBLE_EQ(openSettings()->getDoubleValue("uiScale"), 1.5);

    const mw::MottlewispAudioProcessor nextStart;
    EXPECT_FALSE(presetFile(bank.front().name).exists()) << "a deleted factory preset came back";
}

// A build with an older bank is still open when a newer release installs its bank from another
// process: whatever the older one saves afterwards, the newer record stays.
TEST(FactoryBankInstall, AnOlderBankStillOpenNeverLowersTheRecord)
{
    auto older = openSettings();
    ASSERT_EQ(mw::installFactoryBank(mw::testing::raceBank(), 1, presetsFolder(), *older),
              FactoryBankInstall::installed);

    EXPECT_EQ(installInAnotherProcess("later"), "installed");
    ASSERT_EQ(recordedVersion(), juce::String(mw::testing::kLaterBankVersion));
    ASSERT_TRUE(presetFile("Later 01").existsAsFile());
    ASSERT_TRUE(presetFile("Later 01").deleteFile());

    older->setValue("uiScale", 0.75);
    EXPECT_TRUE(older->save());
    older.reset();
    EXPECT_EQ(recordedVersion(), juce::String(mw::testing::kLaterBankVersion));
    EXPECT_DOUBLE_EQ(openSettings()->getDoubleValue("uiScale"), 0.75);

    EXPECT_EQ(install(mw::testing::laterBank(), mw::testing::kLaterBankVersion),
              FactoryBankInstall::alreadyInstalled);
    EXPECT_FALSE(presetFile("Later 01").exists()) << "a deleted factory preset came back";
}

TEST(FactoryBankInstall, InstancesStartingAtOnceInstallOnce)
{
    const auto bank = mw::testing::raceBank();
    constexpr int kInstances = 4;
    // Each instance reads the settings file when it is made, before any of them installs.
    std::vector<std::unique_ptr<mw::io::SettingsFile>> settings;
    for (int i = 0; i < kInstances; ++i)
        settings.push_back(openSettings());

    std::vector<FactoryBankInstall> results(kInstances, FactoryBankInstall::notNow);
    std::atomic<int> notStarted{kInstances};
    std::vector<std::thread> threads;
    for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&, i] {
            --notStarted;
            while (notStarted > 0)
                std::this_thread::yield();
            results[(size_t) i] = mw::installFactoryBank(bank, 1, presetsFolder(), *settings[(size_t) i]);
        });
    for (auto& t : threads)
        t.join();

    std::map<std::string, int> counts;
    for (const auto result : results)
        ++counts[mw::testing::nameOf(result)];
    EXPECT_EQ(counts, (std::map<std::string, int>{{"alreadyInstalled", kInstances - 1}, {"installed", 1}}));
    EXPECT_EQ(filesIn(presetsFolder()), filesOf(bank));
    EXPECT_EQ(recordedVersion(), "1");
    EXPECT_FALSE(settingsLockFile().exists());
    // Each instance knows, so its own later saves of the settings file keep the record.
    for (const auto& s : settings)
        EXPECT_EQ(s->getValue(mw::kFactoryBankVersionKey), "1");
}

TEST(FactoryBankInstall, ProcessorsConstructedAtOnceInstallThePluginsBank)
{
    constexpr int kInstances = 3;
    std::vector<std::unique_ptr<mw::MottlewispAudioProcessor>> processors(kInstances);
    std::atomic<int> notStarted{kInstances};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kInstances; ++i)
        threads.emplace_back([&, i] {
            --notStarted;
            while (notStarted > 0)
                std::this_thread::yield();
            processors[i] = std::make_unique<mw::MottlewispAudioProcessor>();
        });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(filesIn(presetsFolder()), filesOf(mw::factoryPresets()));
    EXPECT_EQ(recordedVersion(), juce::String(mw::kFactoryBankVersion));
    for (const auto& p : processors)
        EXPECT_EQ(p->uiSettings.settingsFile->getIntValue(mw::kFactoryBankVersionKey),
                  mw::kFactoryBankVersion);
}

TEST(FactoryBankInstall, ProcessesStartingAtOnceInstallOnce)
{
    struct Mode
    {
        const char* name;
        std::vector<FactoryPreset> bank;
        int bankVersion;
    };
    const Mode modes[] = {{"bank", mw::testing::raceBank(), 1},
                          {"processor", mw::factoryPresets(), mw::kFactoryBankVersion}};

    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.name);
        startFromEmptyHome();
        const auto signals = home().getChildFile("signals");
        ASSERT_TRUE(signals.createDirectory());
        const auto go = signals.getChildFile("go");

        struct Installer
        {
            juce::File ready;
            juce::ChildProcess process;
        };
        Installer installers[2] = {{signals.getChildFile("ready0"), {}},
                                   {signals.getChildFile("ready1"), {}}};
        for (auto& installer : installers)
        {
            const juce::StringArray command{MOTTLEWISP_FACTORY_BANK_INSTALLER, mode.name,
                                            installer.ready.getFullPathName(), go.getFullPathName()};
            ASSERT_TRUE(installer.process.start(command)) << command.joinIntoString(" ");
        }
        for (int waited = 0; !(installers[0].ready.exists() && installers[1].ready.exists()); waited += 5)
        {
            ASSERT_LT(waited, 60000) << "the installers did not start";
            juce::Thread::sleep(5);
        }

        // This process is a third instance starting with them.
        auto settings = openSettings();
        ASSERT_TRUE(go.create());
        std::map<std::string, int> counts;
        const bool bankMode = juce::String(mode.name) == "bank";
        if (bankMode)
        {
            ++counts[mw::testing::nameOf(
                mw::installFactoryBank(mode.bank, mode.bankVersion, presetsFolder(), *settings))];
        }
        else
        {
            const mw::MottlewispAudioProcessor processor;
        }

        for (auto& installer : installers)
        {
            const bool finished = installer.process.waitForProcessToFinish(120000);
            if (!finished)
                installer.process.kill();
            ASSERT_TRUE(finished) << "an installer did not finish";
            const auto output = installer.process.readAllProcessOutput();
            EXPECT_EQ(installer.process.getExitCode(), 0u) << output;
            if (bankMode)
                ++counts[output.trim().toStdString()];
        }

        if (bankMode)
        {
            EXPECT_EQ(counts, (std::map<std::string, int>{{"alreadyInstalled", 2}, {"installed", 1}}));
        }
        ASSERT_TRUE(signals.deleteRecursively());
        EXPECT_EQ(filesIn(presetsFolder()), filesOf(mode.bank));
        EXPECT_EQ(recordedVersion(), juce::String(mode.bankVersion));
        EXPECT_FALSE(settingsLockFile().exists());
    }
}
