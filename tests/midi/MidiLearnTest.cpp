#include "core/PluginProcessor.h"
#include "io/UserFolders.h"
#include "midi/MidiMapFile.h"
#include "support/AllocationCounter.h"
#include "support/ManualClock.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using mw::testing::valueOf;

namespace
{
const juce::File kFixtures = juce::File(MOTTLEWISP_FIXTURES_DIR).getChildFile("midimap");

juce::MidiBuffer controller(int channel, int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(channel, number, value), 0);
    return midi;
}

// Runs one block carrying the given MIDI through the processor, as a plug-in wrapper does.
void processWithMidi(mw::MottlewispAudioProcessor& p, juce::MidiBuffer midi)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    p.processBlock(buffer, midi);
}

// Starts every test without a map file, whatever earlier tests in the process wrote.
void removeUserFiles()
{
    juce::File(mw::testing::testHome()).getChildFile("Documents").deleteRecursively();
}

class MidiLearn : public ::testing::Test
{
protected:
    MidiLearn() : processorHolder((removeUserFiles(), std::make_unique<mw::MottlewispAudioProcessor>())) {}

    void SetUp() override { processor.prepareToPlay(48000.0, 64); }

    std::unique_ptr<mw::MottlewispAudioProcessor> processorHolder;
    mw::MottlewispAudioProcessor& processor = *processorHolder;
    mw::MidiLearnManager& manager = processor.midiLearn;
};
} // namespace

TEST_F(MidiLearn, LearningBindsTheNextControllerWithoutMovingTheParameter)
{
    const float before = valueOf(processor, "grainSize0");
    manager.beginLearning("grainSize0");
    EXPECT_EQ(manager.getLearningParameterId(), "grainSize0");
    EXPECT_FALSE(manager.hasUnsavedChanges());

    processWithMidi(processor, controller(1, 20, 127));
    EXPECT_EQ(valueOf(processor, "grainSize0"), before);
    EXPECT_EQ(manager.getControllerForParameter("grainSize0"), 20);
    EXPECT_EQ(manager.getLearningParameterId(), juce::String());
    EXPECT_TRUE(manager.hasUnsavedChanges());

    processWithMidi(processor, controller(1, 20, 127));
    EXPECT_FLOAT_EQ(valueOf(processor, "grainSize0"), 10000.0f);
}

TEST_F(MidiLearn, LearningStealsTheControllerAndFreesTheOldOne)
{
    manager.beginLearning("grainDrive0");
    processWithMidi(processor, controller(1, 7, 0));
    manager.beginLearning("grainMix0");
    processWithMidi(processor, controller(1, 1, 0));
    ASSERT_EQ(manager.getControllerForParameter("grainMix0"), 1);

    manager.beginLearning("grainMix0");
    processWithMidi(processor, controller(1, 7, 0));

    EXPECT_EQ(manager.getControllerForParameter("grainMix0"), 7);
    EXPECT_EQ(manager.getControllerForParameter("grainDrive0"), -1);
    EXPECT_EQ(manager.getParameterForController(7), "grainMix0");
    EXPECT_EQ(manager.getParameterForController(1), juce::String());

    const auto file = mw::io::getMidiMapFile();
    manager.saveMappings();
    EXPECT_FALSE(manager.hasUnsavedChanges());
    auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->getNumChildElements(), 1);
    EXPECT_EQ(xml->getChildElement(0)->getIntAttribute("cc"), 7);
    EXPECT_EQ(xml->getChildElement(0)->getStringAttribute("param"), "grainMix0");
}

TEST_F(MidiLearn, ValuesSpanEachParametersWholeRange)
{
    struct Case
    {
        const char* id;
        int value;
        float expected;
    };
    const Case cases[] = {
        {"bandGain1", 0, -60.0f}, {"bandGain1", 127, 24.0f}, {"grainDensity2", 64, 30.96f},
        {"gateOn3", 64, 1.0f},    {"gateOn3", 63, 0.0f},     {"gateOn3", 127, 1.0f},
        {"gateOn3", 0, 0.0f},     {"lfoShape0", 0, 0.0f},    {"lfoShape0", 127, 5.0f},
        {"lfoShape0", 64, 3.0f},  {"lfoShape0", 63, 2.0f},   {"grainDiv1", 127, 7.0f},
    };
    int cc = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.value));
        manager.beginLearning(c.id);
        processWithMidi(processor, controller(1, cc, 0));
        processWithMidi(processor, controller(1, cc, c.value));
        EXPECT_NEAR(valueOf(processor, c.id), c.expected, 0.01f);
        ++cc;
    }
}

TEST_F(MidiLearn, EveryChannelCountsAlike)
{
    manager.beginLearning("grainMix2");
    processWithMidi(processor, controller(16, 11, 0));
    processWithMidi(processor, controller(1, 11, 127));
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix2"), 1.0f);
    processWithMidi(processor, controller(16, 11, 0));
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix2"), 0.0f);
    processWithMidi(processor, controller(9, 11, 127));
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix2"), 1.0f);
}

TEST_F(MidiLearn, LearnCancelAndClear)
{
    manager.beginLearning("grainMix0");
    manager.beginLearning("grainMix1"); // the wait moves to the other knob
    EXPECT_EQ(manager.getLearningParameterId(), "grainMix1");
    manager.cancelLearning();
    processWithMidi(processor, controller(1, 3, 64));
    EXPECT_EQ(manager.getControllerForParameter("grainMix1"), -1);
    EXPECT_FALSE(manager.hasUnsavedChanges());

    manager.beginLearning("grainMix1");
    processWithMidi(processor, controller(1, 3, 64));
    manager.saveMappings();

    manager.beginLearning("grainMix0");
    manager.clearMapping("grainMix0"); // unbound: only the wait ends
    EXPECT_EQ(manager.getLearningParameterId(), juce::String());
    EXPECT_FALSE(manager.hasUnsavedChanges());

    manager.clearMapping("grainMix1");
    EXPECT_EQ(manager.getControllerForParameter("grainMix1"), -1);
    EXPECT_TRUE(manager.hasUnsavedChanges());

    manager.beginLearning("bandGain0");
    processWithMidi(processor, controller(1, 4, 64));
    manager.beginLearning("bandGain1");
    manager.clearAllMappings();
    EXPECT_EQ(manager.getControllerForParameter("bandGain0"), -1);
    EXPECT_EQ(manager.getLearningParameterId(), juce::String());
}

TEST_F(MidiLearn, MalformedMessagesAreIgnored)
{
    manager.beginLearning("grainMix0");
    processWithMidi(processor, controller(1, 5, 0));

    const juce::uint8 shortMessage[] = {0xB0, 5};
    const juce::uint8 noteOn[] = {0x90, 5, 100};
    const juce::uint8 highBits[] = {0xB3, 0x85, 0xFF}; // data bytes with their top bit set
    juce::MidiBuffer midi;
    midi.addEvent(shortMessage, 2, 0);
    midi.addEvent(noteOn, 3, 1);
    processWithMidi(processor, midi);
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix0"), 0.0f);

    manager.processMidiMessage(highBits, 3, processor.parameters);
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix0"), 1.0f); // controller 5, value 127
    manager.processMidiMessage(nullptr, 3, processor.parameters);
    manager.processMidiMessage(highBits, 0, processor.parameters);
}

TEST_F(MidiLearn, HardwareInputMessagesMoveParameters)
{
    manager.beginLearning("lfoRate2");
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(3, 74, 10));
    EXPECT_EQ(manager.getControllerForParameter("lfoRate2"), 74);
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(3, 74, 127));
    EXPECT_FLOAT_EQ(valueOf(processor, "lfoRate2"), 20.0f);
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 74, (juce::uint8) 0));
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::pitchWheel(1, 0));
    EXPECT_FLOAT_EQ(valueOf(processor, "lfoRate2"), 20.0f);

    // A manager that is not connected yet ignores hardware messages.
    mw::MidiLearnManager unconnected;
    unconnected.beginLearning("lfoRate2");
    unconnected.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(1, 1, 1));
    EXPECT_EQ(unconnected.getLearningParameterId(), "lfoRate2");
}

TEST_F(MidiLearn, LearningOnTheAudioThreadAllocatesNothing)
{
    // Bindings to steal from, so the learn also moves a controller and frees another.
    manager.beginLearning("grainMix0");
    processWithMidi(processor, controller(1, 5, 0));
    manager.beginLearning("grainMix1");
    processWithMidi(processor, controller(1, 6, 0));
    manager.getControllerForParameter("grainMix1");

    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    auto midi = controller(1, 6, 0);
    for (const char* id : {"grainMix0", "grainDrive3"})
    {
        SCOPED_TRACE(id);
        manager.beginLearning(id);
        mw::testing::ScopedAllocationCounter counter;
        processor.processBlock(buffer, midi);
        EXPECT_EQ(counter.count(), 0u);
    }
    // Handed over to the maps by the next question from another thread, stealing as ever.
    EXPECT_EQ(manager.getControllerForParameter("grainDrive3"), 6);
    EXPECT_EQ(manager.getControllerForParameter("grainMix0"), -1);
    EXPECT_EQ(manager.getControllerForParameter("grainMix1"), -1);
    EXPECT_EQ(manager.getParameterForController(5), juce::String());
    processWithMidi(processor, controller(1, 6, 127));
    EXPECT_FLOAT_EQ(valueOf(processor, "grainDrive3"), 1.0f);
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix1"), 0.0f);
}

TEST_F(MidiLearn, TheLockIsNotHeldWhileAParameterIsSet)
{
    // A listener of the parameter (a host's, say) that needs another thread which asks the
    // manager something: it must not wait for the thread that is setting the parameter.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        explicit Listener(mw::MidiLearnManager& m) : manager(m) {}
        void parameterValueChanged(int, float) override
        {
            // Kept beyond this call: a waiting future would otherwise be waited for right here.
            asked.push_back(std::async(std::launch::async,
                                       [this] { return manager.getControllerForParameter("grainMix3"); }));
            answers.push_back(asked.back().wait_for(std::chrono::seconds(2)) == std::future_status::ready);
        }
        void parameterGestureChanged(int, bool) override {}
        mw::MidiLearnManager& manager;
        std::vector<std::future<int>> asked;
        std::vector<bool> answers;
    } listener(manager);

    manager.beginLearning("grainMix3");
    processWithMidi(processor, controller(1, 9, 0));
    auto* parameter = processor.parameters.getParameter("grainMix3");
    parameter->addListener(&listener);
    manager.handleIncomingMidiMessage(nullptr,
                                      juce::MidiMessage::controllerEvent(1, 9, 100)); // a hardware thread
    processWithMidi(processor, controller(1, 9, 50));                                 // the audio thread
    parameter->removeListener(&listener);
    ASSERT_EQ(listener.answers.size(), 2u);
    EXPECT_TRUE(listener.answers[0]) << "a hardware thread held the lock while setting the parameter";
    EXPECT_TRUE(listener.answers[1]) << "the audio thread held the lock while setting the parameter";
    for (auto& answer : listener.asked)
        EXPECT_EQ(answer.get(), 9);
    EXPECT_NEAR(valueOf(processor, "grainMix3"), 50.0f / 127.0f, 1e-2f);
}

TEST(MidiLearnInputs, ClosingNeverWaitsForAnInputThatWaitsForTheManager)
{
    // Like the framework's ALSA input: delivering a message holds a lock of the input's own,
    // and closing the input waits for that lock.
    class BusyInput : public mw::MidiLearnManager::Input
    {
    public:
        explicit BusyInput(juce::MidiInputCallback& c) : callback(c), thread([this] { run(); }) {}
        ~BusyInput() override
        {
            running = false;
            {
                const std::lock_guard<std::mutex> closing(delivery);
            }
            thread.join();
        }

    private:
        void run()
        {
            int value = 0;
            while (running)
            {
                const std::lock_guard<std::mutex> delivering(delivery);
                if (running)
                    callback.handleIncomingMidiMessage(
                        nullptr, juce::MidiMessage::controllerEvent(1, 20 + value % 3, value % 128));
                ++value;
            }
        }

        juce::MidiInputCallback& callback;
        std::atomic<bool> running{true};
        std::mutex delivery;
        std::thread thread;
    };

    removeUserFiles();
    mw::MottlewispAudioProcessor processor;
    // A deadlock here never ends: finishWithin fails the test and ends the process.
    mw::testing::finishWithin(60, "creating and destroying managers while their inputs deliver", [&] {
        for (int round = 0; round < 200; ++round)
        {
            mw::MidiLearnManager manager([](juce::MidiInputCallback& c) {
                std::vector<std::unique_ptr<mw::MidiLearnManager::Input>> inputs;
                inputs.push_back(std::make_unique<BusyInput>(c));
                inputs.push_back(std::make_unique<BusyInput>(c));
                return inputs;
            });
            manager.beginLearning("grainMix2");
            manager.connectToParameters(processor.parameters);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            manager.beginLearning("bandGain1");
        } // destroyed while both inputs deliver without pause
    });
    removeUserFiles(); // the managers wrote their bindings as they went
}

TEST_F(MidiLearn, ControllerMessagesInTheBlockAllocateNothing)
{
    manager.beginLearning("grainMix0");
    processWithMidi(processor, controller(1, 5, 0));
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    for (int v = 0; v < 8; ++v)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 5, v * 16), v);
    buffer.clear();
    processor.processBlock(buffer, midi); // warm up
    mw::testing::ScopedAllocationCounter counter;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(counter.count(), 0u);
}

// ---------------------------------------------------------------------------------------
// The map file

TEST(MidiMapFile, IsWrittenInTheFrameworksDefaultXmlFormat)
{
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
    EXPECT_EQ(file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                       "<MidiMap>\r\n"
                                       "  <Entry cc=\"2\" param=\"grainMix0\"/>\r\n"
                                       "  <Entry cc=\"17\" param=\"lfoD_ctr3\"/>\r\n"
                                       "  <Entry cc=\"64\" param=\"gateOn1\"/>\r\n"
                                       "</MidiMap>\r\n");

    manager.clearAllMappings();
    manager.saveMappingsTo(file);
    EXPECT_EQ(file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MidiMap/>\r\n");
    EXPECT_FALSE(file.getSiblingFile("map.xml.tmp").exists());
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
        for (int cc = 0; cc < 128; ++cc)
        {
            const bool expected =
                std::any_of(c.forward.begin(), c.forward.end(), [cc](auto& e) { return e.cc == cc; });
            EXPECT_EQ(manager.getParameterForController(cc).isNotEmpty(), expected) << cc;
        }
        EXPECT_FALSE(manager.hasUnsavedChanges());
    }
}

TEST(MidiMapFile, HostileFilesNeverCrashOrHang)
{
    const auto dir = juce::File(mw::testing::testHome()).getChildFile("hostile");
    ASSERT_TRUE(dir.createDirectory());

    {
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
        EXPECT_EQ(manager.getParameterForController(1), juce::String());
    }

    // A folder where the file should be: nothing is read and existing bindings stay.
    mw::MottlewispAudioProcessor p;
    mw::MidiLearnManager manager;
    manager.beginLearning("grainMix0");
    manager.processControllerChange(8, 0, p.parameters);
    ASSERT_TRUE(dir.getChildFile("folder.xml").createDirectory());
    manager.loadMappings(dir.getChildFile("folder.xml"));
    manager.loadMappings(juce::File());
    EXPECT_EQ(manager.getControllerForParameter("grainMix0"), 8);

    // A binding to an ID no parameter has does nothing.
    manager.loadMappings(kFixtures.getChildFile("unknown-parameter.xml"));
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
        manager.beginLearning(mw::bandParamId(mw::BandParam::lfoDepth(cc % 10), cc % 4));
        manager.processControllerChange(cc, 0, p.parameters);
    }
    ASSERT_TRUE(manager.hasUnsavedChanges());

    // Files may not grow beyond what the old map needed: the new one cannot be written.
    {
        mw::testing::ScopedFileSizeLimit limit(old.length() + 10);
        EXPECT_FALSE(manager.saveMappingsTo(file));
    }

    EXPECT_EQ(file.loadFileAsString(), old);
    EXPECT_TRUE(manager.hasUnsavedChanges()); // still to be written
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);

    EXPECT_TRUE(manager.saveMappingsTo(file));
    EXPECT_FALSE(manager.hasUnsavedChanges());
    EXPECT_TRUE(file.loadFileAsString().contains("lfoD_"));
}

TEST(MidiMapFile, AFailedSaveIsRetriedLaterWithoutHammeringTheDisk)
{
    mw::testing::ManualClock clock; // outlives the processor, which may save as it goes
    mw::MottlewispAudioProcessor p;
    auto& manager = p.midiLearn;
    manager.setClock(clock.function());
    const auto file = mw::io::getMidiMapFile();
    manager.beginLearning("grainMix0");
    manager.processControllerChange(1, 0, p.parameters);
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
        clock.advance(pause - 1);
        manager.saveMappings();
        ASSERT_FALSE(file.existsAsFile()) << "tried again before the pause had passed";
        clock.advance(1);
        saveOnAFullDisk();
        ASSERT_TRUE(manager.hasUnsavedChanges());
    }
    clock.advance(60000);
    manager.saveMappings();
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_FALSE(manager.hasUnsavedChanges());
}

TEST(MidiMapFile, AnInstanceGoingAwayWritesBindingsLearnedWithoutAnEditor)
{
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

// ---------------------------------------------------------------------------------------
// Through the processor, as the plug-in wrappers drive it

TEST(MidiLearnInProcessor, AMapFileInTheDocumentsFolderDrivesANewInstance)
{
    const auto file = mw::io::getMidiMapFile();
    ASSERT_TRUE(file.isAChildOf(juce::File(mw::testing::testHome())));
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<MidiMap><Entry cc=\"74\" param=\"bandCenter1\"/></MidiMap>"));

    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(p.midiLearn.getControllerForParameter("bandCenter1"), 74);
    EXPECT_FALSE(p.midiLearn.hasUnsavedChanges());
    p.prepareToPlay(44100.0, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    buffer.clear();
    auto midi = controller(5, 74, 127);
    p.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(valueOf(p, "bandCenter1"), 20000.0f);
    EXPECT_EQ(midi.getNumEvents(), 1); // the MIDI buffer is left as it was
}

TEST(MidiLearnInProcessor, WithoutADocumentsFolderTheMapIsNeitherReadNorWritten)
{
    removeUserFiles();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto scratch = juce::File(mw::testing::testHome()).getChildFile("cwd");
    ASSERT_TRUE(scratch.createDirectory());
    ASSERT_TRUE(scratch.setAsCurrentWorkingDirectory());
    const bool rootDocumentsExisted = juce::File("/Documents").exists();

    {
        mw::testing::ScopedEnv home("HOME", "");
        mw::MottlewispAudioProcessor p;
        p.midiLearn.beginLearning("grainMix0");
        p.midiLearn.processControllerChange(1, 0, p.parameters);
        ASSERT_TRUE(p.midiLearn.hasUnsavedChanges());
        p.midiLearn.saveMappings();
        EXPECT_FALSE(p.midiLearn.hasUnsavedChanges());
    }

    EXPECT_EQ(scratch.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE(juce::File(mw::testing::testHome()).getChildFile("Documents/Mottlewisp").exists());
    EXPECT_EQ(juce::File("/Documents").exists(), rootDocumentsExisted);
    EXPECT_FALSE(juce::File("/Mottlewisp").exists());
    cwd.setAsCurrentWorkingDirectory();
}
