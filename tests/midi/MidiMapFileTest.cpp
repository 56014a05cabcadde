/*
 * Exercises the map file through standalone managers and processors. It covers the exact bytes
 * saveMappingsTo writes, how loadMappings reads fixtures with duplicates, odd tags, numbers as
 * text or damage, and how oversized files, folders and failed writes are handled. A learn is
 * completed by calling processControllerChange with value 0, which binds without moving anything.
 * Failed saves keep the old file and the unsaved flag, and they are retried after doubling pauses
 * measured on a ManualClock.
 */
#include "core/PluginProcessor.h"
#include "io/UserFolders.h"
#include "midi/MidiLearnHelpers.h"
#include "support/ManualClock.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using mw::testing::controller;
using mw::testing::processWithMidi;
using mw::testing::removeUserFiles;

namespace
{
// The folder of prepared map files, resolved once during static initialisation.
const juce::File kFixtures = mw::testing::midiMapFixtures();
} // namespace

TEST(MidiMapFile, IsWrittenInTheFrameworksDefaultXmlFormat)
{
    // This manager is separate from p.midiLearn; p only lends its parameters.
    mw::MidiLearnManager manager;
    mw::MottlewispAudioProcessor p;
    for (const auto& [cc, id] :
         std::vector<std::pair<int, const char*>>{{64, "gateOn1"}, {2, "grainMix0"}, {17, "lfoD_ctr3"}})
    {
        manager.beginLearning(id);
        manager.processControllerChange(cc, 0, p.parameters);
    }
    const auto file = juce::File(mw::testing::testHome()).getChildFile("out/map.xml");
    manager.saveMappingsTo(file);
    // Entries come out sorted by controller number (2, 17, 64), not in learn order, with CRLF line
    // endings.
    EXPECT_EQ(file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                       "<MidiMap>\r\n"
                                       "  <Entry cc=\"2\" param=\"grainMix0\"/>\r\n"
                                       "  <Entry cc=\"17\" param=\"lfoD_ctr3\"/>\r\n"
                                       "  <Entry cc=\"64\" param=\"gateOn1\"/>\r\n"
                                       "</MidiMap>\r\n");

    manager.clearAllMappings();
    manager.saveMappingsTo(file);
    // Even with no bindings, the root element is written, as a self-closing tag.
    EXPECT_EQ(file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MidiMap/>\r\n");
    EXPECT_FALSE(file.getSiblingFile("map.xml.tmp").exists());
    // The write leaves only the map itself in the folder, with no temporary beside it.
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST(MidiMapFile, ReadingFollowsTheTolerantRules)
{
    struct Expected
    {
        int cc;
        const char* param;
    };
    struct Case
    {
        const char* fixture;
        std::vector<Expected> forward; // controller -> parameter
        std::vector<Expected> reverse; // parameter -> controller
    };
    // In duplicate-controller.xml, controller 5 resolves to grainDrive0 while both parameters
    // report 5. In numbers-as-text.xml, 2147483647 is kept as a controller. In
    // unknown-parameter.xml, a binding to an unknown ID is still kept.
    const std::vector<Case> cases{
        {"duplicate-controller.xml", {{5, "grainDrive0"}}, {{5, "grainMix0"}, {5, "grainDrive0"}}},
        {"skipped-entries.xml",
         {{9, "bandGain2"}},
         {{9, "bandGain2"}, {-1, "grainMix0"}, {-1, "grainSize1"}}},
        {"any-tag-names.xml", {{21, "gateDepth3"}, {22, "lfoRate0"}}, {{21, "gateDepth3"}, {22, "lfoRate0"}}},
        {"numbers-as-text.xml",
         {{0, "grainMix1"}, {12, "grainMix2"}, {7, "grainMix3"}, {2147483647, "bandGain0"}},
         {{-1, "bandGain1"}}},
        {"unknown-parameter.xml", {{30, "noSuchParameter"}, {31, "grainMix0"}}, {}},
        {"truncated.xml", {}, {{-1, "grainMix0"}}},
        {"garbage.bin", {}, {}},
        {"attribute-without-value.xml", {}, {{-1, "grainMix0"}}},
        {"empty.xml", {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        // A copy: a map that cannot be read is moved aside when it is loaded.
        const auto copy = juce::File(mw::testing::testHome()).getChildFile("maps").getChildFile(c.fixture);
        ASSERT_TRUE(copy.getParentDirectory().createDirectory());
        ASSERT_TRUE(kFixtures.getChildFile(c.fixture).copyFileTo(copy));
        mw::MidiLearnManager manager;
        manager.loadMappings(copy);
        for (const auto& e : c.forward)
            EXPECT_EQ(manager.getParameterForController(e.cc), juce::String(e.param)) << e.cc;
        for (const auto& e : c.reverse)
            EXPECT_EQ(manager.getControllerForParameter(e.param), e.cc) << e.param;
        // Across all 128 controller numbers, exactly the in-range forward entries are bound;
        // 2147483647 falls outside this loop.
        for (int cc = 0; cc < 128; ++cc)
        {
            const bool expected =
                std::any_of(c.forward.begin(), c.forward.end(), [cc](auto& e) { return e.cc == cc; });
            EXPECT_EQ(manager.getParameterForController(cc).isNotEmpty(), expected) << cc;
        }
        // Loading, even of a damaged file, never leaves a change to save.
        EXPECT_FALSE(manager.hasUnsavedChanges());
    }
}

TEST(MidiMapFile, HostileFilesNeverCrashOrHang)
{
    const auto dir = juce::File(mw::testing::testHome()).getChildFile("hostile");
    ASSERT_TRUE(dir.createDirectory());

    {
        // Each entry is 64 bytes, so the file is about 6.4 MB. The block scope closes the stream
        // so the file is complete before it is read.
        juce::FileOutputStream huge(dir.getChildFile("huge.xml"));
        huge.writeText("<MidiMap>", false, false, nullptr);
        for (int i = 0; i < 100000; ++i)
            huge.writeText("<Entry cc=\"1\" param=\"grainMix0\" padding=\"xxxxxxxxxxxxxxxxxxxx\"/>", false,
                           false, nullptr);
        huge.writeText("</MidiMap>", false, false, nullptr);
    }

    {
        mw::MidiLearnManager manager;
        manager.loadMappings(dir.getChildFile("huge.xml"));
        // No entry of the oversized file is taken, although every one names controller 1.
        EXPECT_EQ(manager.getParameterForController(1), juce::String());
    }

    // A folder where the file should be: nothing is read and existing bindings stay.
    mw::MottlewispAudioProcessor p;
    mw::MidiLearnManager manager;
    manager.beginLearning("grainMix0");
    manager.processControllerChange(8, 0, p.parameters);
    ASSERT_TRUE(dir.getChildFile("folder.xml").createDirectory());
    manager.loadMappings(dir.getChildFile("folder.xml"));
    // A default juce::File with no path also reads nothing.
    manager.loadMappings(juce::File());
    EXPECT_EQ(manager.getControllerForParameter("grainMix0"), 8);

    // A binding to an ID no parameter has does nothing.
    manager.loadMappings(kFixtures.getChildFile("unknown-parameter.xml"));
    // Controller 30 is bound to an ID no parameter has and changes nothing; controller 31 then
    // sets grainMix0 to 1.
    manager.processControllerChange(30, 127, p.parameters);
    manager.processControllerChange(31, 127, p.parameters);
    EXPECT_FLOAT_EQ(p.parameters.getParameter("grainMix0")->getValue(), 1.0f);
}

TEST(MidiMapFile, AFailedWriteLeavesTheOldFileAndTheChangesUnsaved)
{
    mw::MottlewispAudioProcessor p;
    mw::MidiLearnManager manager;
    const auto file = juce::File(mw::testing::testHome()).getChildFile("limited/midimap.xml");
    manager.beginLearning("grainMix0");
    manager.processControllerChange(1, 0, p.parameters);
    manager.saveMappingsTo(file);
    const auto old = file.loadFileAsString();
    ASSERT_TRUE(old.contains("grainMix0"));

    for (int cc = 10; cc < 40; ++cc)
    {
        // The IDs repeat every 20 controllers, because cc%10 and cc%4 both repeat, for example at
        // 10 and 30. Later learns therefore steal, and the map still grows well past the old one.
        manager.beginLearning(mw::bandParamId(mw::BandParam::lfoDepth(cc % 10), cc % 4));
        manager.processControllerChange(cc, 0, p.parameters);
    }
    ASSERT_TRUE(manager.hasUnsavedChanges());

    // Files may not grow beyond what the old map needed: the new one cannot be written.
    {
        // The limit is the old map's length plus ten bytes.
        mw::testing::ScopedFileSizeLimit limit(old.length() + 10);
        EXPECT_FALSE(manager.saveMappingsTo(file));
    }

    // The failed write leaves the old bytes untouched and no temporary file beside them.
    EXPECT_EQ(file.loadFileAsString(), old);
    EXPECT_TRUE(manager.hasUnsavedChanges()); // still to be written
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);

    EXPECT_TRUE(manager.saveMappingsTo(file));
    EXPECT_FALSE(manager.hasUnsavedChanges());
    EXPECT_TRUE(file.loadFileAsString().contains("lfoD_"));
}

TEST(MidiMapFile, AFailedSaveIsRetriedLaterWithoutHammeringTheDisk)
{
    removeUserFiles();              // starts from no map, whichever test ran before it in this process
    mw::testing::ManualClock clock; // outlives the processor, which may save as it goes
    mw::MottlewispAudioProcessor p;
    auto& manager = p.midiLearn;
    manager.setClock(clock.function());
    const auto file = mw::io::getMidiMapFile();
    manager.beginLearning("grainMix0");
    manager.processControllerChange(1, 0, p.parameters);
    // Each call is one failed attempt: with a zero size limit, nothing can be written.
    const auto saveOnAFullDisk = [&] {
        mw::testing::ScopedFileSizeLimit full(0); // nothing can be written
        ASSERT_TRUE(full.ok());
        manager.saveMappings();
    };
    saveOnAFullDisk();
    EXPECT_FALSE(file.existsAsFile());
    EXPECT_TRUE(manager.hasUnsavedChanges());

    // The editor's timer asks every tick. After a failure nothing is tried, not even on a disk
    // with room again, until a pause has passed: a second, twice as long after every further
    // failure, at most a minute.
    for (const int pause : {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000})
    {
        SCOPED_TRACE(pause);
        // One millisecond short of the pause, a save is skipped even on a disk with room. At the
        // full pause, the attempt fails again, so the next pause doubles: 1000, 2000, up to 32000,
        // then 64000 capped at 60000.
        clock.advance(pause - 1);
        manager.saveMappings();
        ASSERT_FALSE(file.existsAsFile()) << "tried again before the pause had passed";
        clock.advance(1);
        saveOnAFullDisk();
        ASSERT_TRUE(manager.hasUnsavedChanges());
    }
    // After the last failure, a full minute passes and the save succeeds.
    clock.advance(60000);
    manager.saveMappings();
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_FALSE(manager.hasUnsavedChanges());
}

TEST(MidiMapFile, AnInstanceGoingAwayWritesBindingsLearnedWithoutAnEditor)
{
    // The processor's destructor must write the binding, since nothing else saves it in this
    // block.
    removeUserFiles();
    {
        mw::MottlewispAudioProcessor p;
        p.prepareToPlay(48000.0, 64);
        p.midiLearn.beginLearning("bandGain2");
        processWithMidi(p, controller(1, 33, 0));
        ASSERT_TRUE(p.midiLearn.hasUnsavedChanges());
    }
    mw::MottlewispAudioProcessor next;
    EXPECT_EQ(next.midiLearn.getControllerForParameter("bandGain2"), 33);
}
