// The user's controller map when something is wrong with it: cut short or damaged, a link to a
// file elsewhere, or locked by another instance while this one closes. The bindings it holds
// are never lost to a write.
#include "core/PluginProcessor.h"
#include "io/FileLock.h"
#include "io/UserFolders.h"
#include "midi/MidiLearnHelpers.h"
#include "support/ManualClock.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Bindings = std::map<int, juce::String>;
using mw::testing::removeUserFiles;

juce::File mapFile()
{
    return mw::io::getMidiMapFile();
}

mw::testing::ManualClock& theClock()
{
    static mw::testing::ManualClock clock;
    return clock;
}

std::unique_ptr<mw::MottlewispAudioProcessor> newInstance()
{
    auto processor = std::make_unique<mw::MottlewispAudioProcessor>();
    processor->midiLearn.setClock(theClock().function());
    processor->prepareToPlay(48000.0, 64);
    return processor;
}

// "Assign MIDI CC" on the knob, then the controller arrives in a block from the host.
void learn(mw::MottlewispAudioProcessor& processor, const juce::String& parameterId, int controllerNumber)
{
    processor.midiLearn.beginLearning(parameterId);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, controllerNumber, 0), 0);
    processor.processBlock(buffer, midi);
}

// The map's part of the editor's timer, a second after the last: it looks at the file too.
void editorTickASecondLater(mw::MottlewispAudioProcessor& processor)
{
    theClock().advance(1000);
    processor.midiLearn.syncWithMapFile();
}

void writeBytes(const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string((const char*) block.getData(), block.getSize());
}

// The bindings a map file holds, read as strictly as it is written.
Bindings bindingsIn(const juce::File& file)
{
    Bindings bindings;
    auto xml = juce::parseXML(file);
    if (xml == nullptr || !xml->hasTagName("MidiMap"))
    {
        ADD_FAILURE() << "not a map: " << bytesOf(file).substr(0, 200);
        return bindings;
    }
    for (auto* entry : xml->getChildIterator())
        bindings[entry->getIntAttribute("cc")] = entry->getStringAttribute("param");
    return bindings;
}

// Maps moved aside beside the map, by name, with their bytes.
std::map<juce::String, std::string> movedAside(const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "midimap.xml.*"))
    {
        EXPECT_TRUE(
            std::regex_match(f.getFileName().toStdString(),
                             std::regex(R"(midimap\.xml\.unreadable-\d{4}-\d{2}-\d{2}-\d{4}(-\d+)?)")))
            << f.getFileName();
        files[f.getFileName()] = bytesOf(f);
    }
    return files;
}

std::string repeated(const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// Maps that cannot be read, each still holding two bindings a careful reader could find.
struct Damage
{
    const char* what;
    std::string bytes;
};

std::vector<Damage> damagedMaps()
{
    const std::string start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MidiMap>\r\n"
                              "  <Entry cc=\"1\" param=\"grainMix0\"/>\r\n"
                              "  <Entry cc=\"2\" param=\"grainMix1\"/>\r\n";
    return {
        {"cut off in the middle of an entry", start + "  <Entry cc=\"3\" par"},
        {"cut off after an entry", start},
        {"an instruction and text inside the root", start + "<?x y?>text</MidiMap>\r\n"},
        {"nested far too deeply", start + repeated("<a>", 100000)},
        {"far larger than a map", start + std::string(5 * 1024 * 1024, ' ') + "</MidiMap>\r\n"},
    };
}
} // namespace

// A new instance finds the map damaged: it is moved aside before anything is written, so the
// instance's first learn writes a new map beside it and the user's bindings are still on disk.
TEST(MidiMapDamage, ADamagedMapIsMovedAsideBeforeANewOneIsWritten)
{
    for (const auto& damage : damagedMaps())
    {
        SCOPED_TRACE(damage.what);
        removeUserFiles();
        writeBytes(mapFile(), damage.bytes);

        auto instance = newInstance();
        EXPECT_EQ(instance->midiLearn.getControllerForParameter("grainMix0"), -1);
        auto aside = movedAside(mapFile().getParentDirectory());
        ASSERT_EQ(aside.size(), 1u) << "not moved aside when it was read";
        EXPECT_TRUE(aside.begin()->second == damage.bytes);
        EXPECT_FALSE(mapFile().exists());

        learn(*instance, "grainDrive0", 20);
        editorTickASecondLater(*instance);
        EXPECT_FALSE(instance->midiLearn.hasUnsavedChanges());
        EXPECT_EQ(bindingsIn(mapFile()), (Bindings{{20, "grainDrive0"}}));
        EXPECT_EQ(movedAside(mapFile().getParentDirectory()), aside);
    }
}

// The map is damaged while an instance is open (another program wrote it): the instance keeps
// its bindings, moves the damaged file aside and writes its bindings in its place.
TEST(MidiMapDamage, AMapDamagedWhileAnInstanceIsOpenIsMovedAsideAndWrittenAgain)
{
    for (const auto& damage : damagedMaps())
    {
        SCOPED_TRACE(damage.what);
        removeUserFiles();
        writeBytes(mapFile(), "<MidiMap><Entry cc=\"7\" param=\"bandGain1\"/></MidiMap>");
        auto instance = newInstance();
        ASSERT_EQ(instance->midiLearn.getControllerForParameter("bandGain1"), 7);

        writeBytes(mapFile(), damage.bytes);
        editorTickASecondLater(*instance); // sees the change, moves the file aside
        editorTickASecondLater(*instance); // writes
        EXPECT_EQ(instance->midiLearn.getControllerForParameter("bandGain1"), 7);
        EXPECT_FALSE(instance->midiLearn.hasUnsavedChanges());
        EXPECT_EQ(bindingsIn(mapFile()), (Bindings{{7, "bandGain1"}}));
        const auto aside = movedAside(mapFile().getParentDirectory());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(aside.begin()->second == damage.bytes);
    }
}

// A map the user keeps elsewhere (a synced folder) and links to: it stays a link, and the file
// it leads to gets the bindings.
TEST(MidiMapDamage, AMapThatIsALinkStaysALink)
{
    removeUserFiles();
    const auto real = juce::File(mw::testing::testHome()).getChildFile("Synced/controllers.xml");
    writeBytes(real, "<MidiMap><Entry cc=\"7\" param=\"bandGain1\"/></MidiMap>");
    ASSERT_TRUE(mapFile().getParentDirectory().createDirectory());
    ASSERT_EQ(::symlink("../../Synced/controllers.xml", mapFile().getFullPathName().toRawUTF8()), 0);

    auto instance = newInstance();
    EXPECT_EQ(instance->midiLearn.getControllerForParameter("bandGain1"), 7);
    learn(*instance, "grainDrive0", 20);
    editorTickASecondLater(*instance);

    struct stat info = {};
    ASSERT_EQ(::lstat(mapFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(bindingsIn(real), (Bindings{{7, "bandGain1"}, {20, "grainDrive0"}}));
    EXPECT_EQ(real.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1); // no temporary
}

namespace
{
// Another instance, in a process of its own, holding the map's lock for a while.
struct LockHolder
{
    explicit LockHolder(int milliseconds)
    {
        const auto ready = juce::File(mw::testing::testHome()).getChildFile("holding");
        const juce::StringArray command{MOTTLEWISP_MIDIMAP_WRITER, "hold", juce::String(milliseconds),
                                        ready.getFullPathName()};
        started = process.start(command);
        for (int waited = 0; started && !ready.exists() && waited < 60000; waited += 5)
            juce::Thread::sleep(5);
        holding = ready.exists();
    }
    ~LockHolder()
    {
        if (!process.waitForProcessToFinish(60000))
            process.kill();
    }

    juce::ChildProcess process;
    bool started = false, holding = false;
};
} // namespace

// An instance closes while another holds the map's lock for longer than a save otherwise waits:
// its last learned binding is saved all the same once the lock is free.
TEST(MidiMapDamage, AnInstanceClosingWhileAnotherHoldsTheLockSavesItsLastBinding)
{
    removeUserFiles();
    auto instance = newInstance();
    learn(*instance, "grainMix0", 20);
    ASSERT_TRUE(instance->midiLearn.hasUnsavedChanges());

    const LockHolder other(2500);
    ASSERT_TRUE(other.holding) << "the other instance did not take the lock";
    mw::testing::finishWithin(30, "closing the instance", [&] { instance.reset(); });
    EXPECT_EQ(bindingsIn(mapFile()), (Bindings{{20, "grainMix0"}}));
}

// A holder that never lets go (stopped for good): closing waits a bounded while, not for ever.
TEST(MidiMapDamage, ClosingNeverHangsOnALockThatIsNeverFreed)
{
    removeUserFiles();
    auto instance = newInstance();
    learn(*instance, "grainMix0", 20);

    LockHolder other(40000);
    ASSERT_TRUE(other.holding) << "the other instance did not take the lock";
    mw::testing::finishWithin(20, "closing the instance", [&] { instance.reset(); });
    other.process.kill();
    EXPECT_FALSE(mapFile().exists()); // nothing written past the lock
}
