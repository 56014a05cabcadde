// Several instances of the plug-in, in one host or in several, share the user's controller map.
// Each instance here is a whole processor: it reads the map when it is created, learns from
// controller messages in its blocks, and writes and reads the map through what its editor's
// timer calls.

#include "core/PluginProcessor.h"
#include "io/FileLock.h"
#include "io/UserFolders.h"
#include "midi/MidiLearnHelpers.h"
#include "support/ManualClock.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace
{
using Bindings = std::map<int, juce::String>;
using mw::testing::removeUserFiles;

// Every instance goes by one clock, which moves only when a test lets time pass.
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

void processController(mw::MottlewispAudioProcessor& processor, int number, int value)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, number, value), 0);
    processor.processBlock(buffer, midi);
}

// "Assign MIDI CC" on the knob, then the controller arrives in a block from the host.
void learn(mw::MottlewispAudioProcessor& processor, const juce::String& parameterId, int controllerNumber)
{
    processor.midiLearn.beginLearning(parameterId);
    processController(processor, controllerNumber, 0);
}

// The map's part of the editor's 33 ms timer.
void editorTick(mw::MottlewispAudioProcessor& processor)
{
    processor.midiLearn.syncWithMapFile();
}

// The timer looks at the file at most once a second: a second passes.
void waitForTheNextLookAtTheFile()
{
    theClock().advance(1000);
}

// The map file read as strictly as it is written: a "MidiMap" root holding only "Entry"
// elements with a "cc" and a "param" each, no controller and no parameter twice.
Bindings writtenBindings()
{
    const auto file = mw::io::getMidiMapFile();
    auto xml = juce::parseXML(file);
    if (xml == nullptr || !xml->hasTagName("MidiMap"))
    {
        ADD_FAILURE() << "not a map: " << file.loadFileAsString();
        return {};
    }
    Bindings bindings;
    std::set<juce::String> parameters;
    for (auto* entry : xml->getChildIterator())
    {
        EXPECT_TRUE(entry->hasTagName("Entry") && entry->hasAttribute("cc") && entry->hasAttribute("param"))
            << entry->toString();
        const int controller = entry->getIntAttribute("cc");
        const auto parameterId = entry->getStringAttribute("param");
        EXPECT_TRUE(bindings.emplace(controller, parameterId).second)
            << "controller " << controller << " twice";
        EXPECT_TRUE(parameters.insert(parameterId).second) << parameterId << " twice";
    }
    return bindings;
}

// Only the map is left in its folder: no temporary file, no lock file.
void expectNothingBesideTheMap()
{
    const auto folder = mw::io::getMidiMapFile().getParentDirectory();
    // The preset folder is there too: every new instance puts the factory bank into it.
    for (const auto& child : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (child != mw::io::presetsFolderIn(mw::io::userDocumentsFolder()))
        {
            EXPECT_EQ(child.getFileName(), "midimap.xml");
        }
}

float normalisedValueOf(mw::MottlewispAudioProcessor& processor, const juce::String& parameterId)
{
    return processor.parameters.getParameter(parameterId)->getValue();
}
} // namespace

TEST(MidiMapSharing, TwoInstancesLearningDifferentControllersKeepBothBindings)
{
    removeUserFiles();
    auto a = newInstance();
    auto b = newInstance();

    learn(*a, "grainMix0", 20);
    editorTick(*a);
    learn(*b, "grainSize1", 21);
    editorTick(*b);

    EXPECT_FALSE(a->midiLearn.hasUnsavedChanges());
    EXPECT_FALSE(b->midiLearn.hasUnsavedChanges());
    EXPECT_EQ(writtenBindings(), (Bindings{{20, "grainMix0"}, {21, "grainSize1"}}));
    expectNothingBesideTheMap();
    EXPECT_EQ(newInstance()->midiLearn.getControllerForParameter("grainMix0"), 20);
    EXPECT_EQ(newInstance()->midiLearn.getControllerForParameter("grainSize1"), 21);

    // B read the file to write it, so it shows A's binding already.
    EXPECT_EQ(b->midiLearn.getControllerForParameter("grainMix0"), 20);

    // A takes B's binding in on its next look at the file, at most once a second; its knobs
    // learn of it through the revision.
    const auto revision = a->midiLearn.getRevision();
    theClock().advance(999);
    editorTick(*a);
    EXPECT_EQ(a->midiLearn.getControllerForParameter("grainSize1"), -1) << "looked again within a second";
    theClock().advance(1);
    editorTick(*a);
    EXPECT_EQ(a->midiLearn.getControllerForParameter("grainSize1"), 21);
    EXPECT_EQ(a->midiLearn.getParameterForController(21), "grainSize1");
    EXPECT_GT(a->midiLearn.getRevision(), revision);
    EXPECT_FALSE(a->midiLearn.hasUnsavedChanges());

    processController(*a, 21, 127); // the controller drives the parameter in A now
    EXPECT_FLOAT_EQ(normalisedValueOf(*a, "grainSize1"), 1.0f);

    // Nothing changed since: a look at the file's stamp finds nothing to take in.
    const auto settled = a->midiLearn.getRevision();
    waitForTheNextLookAtTheFile();
    editorTick(*a);
    EXPECT_EQ(a->midiLearn.getRevision(), settled);
}

TEST(MidiMapSharing, ClearsRemoveOnlyWhatTheClearingInstanceKnew)
{
    removeUserFiles();
    {
        auto first = newInstance();
        learn(*first, "grainMix0", 20);
        learn(*first, "grainMix1", 21);
        editorTick(*first);
    }
    auto a = newInstance();
    auto b = newInstance();

    // A clears a binding while B learns another: both changes reach the file.
    a->midiLearn.clearMapping("grainMix0");
    learn(*b, "bandGain0", 22);
    editorTick(*b);
    editorTick(*a);
    EXPECT_EQ(writtenBindings(), (Bindings{{21, "grainMix1"}, {22, "bandGain0"}}));
    EXPECT_EQ(a->midiLearn.getControllerForParameter("bandGain0"), 22);
    EXPECT_EQ(a->midiLearn.getControllerForParameter("grainMix0"), -1);

    // B clears all it knew (20, 21, 22) after an instance it never heard of bound 23.
    auto c = newInstance();
    learn(*c, "grainDrive0", 23);
    editorTick(*c);
    b->midiLearn.clearAllMappings();
    editorTick(*b);
    EXPECT_EQ(writtenBindings(), (Bindings{{23, "grainDrive0"}}));
    EXPECT_EQ(b->midiLearn.getControllerForParameter("grainDrive0"), 23);
    EXPECT_FALSE(b->midiLearn.hasUnsavedChanges());

    // A takes in the cleared map: nothing that was cleared comes back.
    waitForTheNextLookAtTheFile();
    editorTick(*a);
    for (const char* id : {"grainMix0", "grainMix1", "bandGain0"})
        EXPECT_EQ(a->midiLearn.getControllerForParameter(id), -1) << id;
    EXPECT_EQ(a->midiLearn.getControllerForParameter("grainDrive0"), 23);
    EXPECT_EQ(writtenBindings(), (Bindings{{23, "grainDrive0"}}));
}

TEST(MidiMapSharing, ConflictingBindingsGoToTheLaterChange)
{
    struct Binding
    {
        int controller;
        const char* parameterId;
    };
    struct Case
    {
        const char* what;
        Binding first;  // learned and written by A
        Binding second; // then learned and written by B, which had not seen A's
        Bindings expected;
    };
    const Case cases[] = {
        {"one controller, two parameters", {20, "grainMix0"}, {20, "grainSize0"}, {{20, "grainSize0"}}},
        {"one parameter, two controllers", {30, "grainMix1"}, {31, "grainMix1"}, {{31, "grainMix1"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        removeUserFiles();
        auto a = newInstance();
        auto b = newInstance();
        learn(*a, c.first.parameterId, c.first.controller);
        editorTick(*a);
        learn(*b, c.second.parameterId, c.second.controller);
        editorTick(*b);

        EXPECT_EQ(writtenBindings(), c.expected);
        waitForTheNextLookAtTheFile();
        editorTick(*a);
        auto fresh = newInstance();
        for (auto* instance : {a.get(), b.get(), fresh.get()})
        {
            for (const auto& binding : {c.first, c.second})
            {
                const auto it = c.expected.find(binding.controller);
                const auto expectedParameter = it != c.expected.end() ? it->second : juce::String();
                EXPECT_EQ(instance->midiLearn.getParameterForController(binding.controller),
                          expectedParameter);
                const bool bound = std::any_of(c.expected.begin(), c.expected.end(), [&](const auto& e) {
                    return e.second == binding.parameterId;
                });
                EXPECT_EQ(instance->midiLearn.getControllerForParameter(binding.parameterId) >= 0, bound);
            }
            EXPECT_FALSE(instance->midiLearn.hasUnsavedChanges());
        }
    }
}

TEST(MidiMapSharing, AnUnsavedChangeStaysOverANewerFile)
{
    removeUserFiles();
    auto a = newInstance();
    auto b = newInstance();

    // A learns, but its write fails (a full disk); B then binds the same controller and writes.
    learn(*a, "grainMix0", 20);
    learn(*b, "grainSize0", 20);
    learn(*b, "grainDrive0", 25);
    editorTick(*b);
    {
        mw::testing::ScopedFileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        editorTick(*a);
    }
    ASSERT_TRUE(a->midiLearn.hasUnsavedChanges());

    // A took in B's file, its own unsaved binding on top.
    EXPECT_EQ(a->midiLearn.getParameterForController(25), "grainDrive0");
    EXPECT_EQ(a->midiLearn.getParameterForController(20), "grainMix0");
    EXPECT_EQ(a->midiLearn.getControllerForParameter("grainSize0"), -1);
    processController(*a, 20, 127);
    EXPECT_FLOAT_EQ(normalisedValueOf(*a, "grainMix0"), 1.0f);
    EXPECT_FLOAT_EQ(normalisedValueOf(*a, "grainSize0"),
                    a->parameters.getParameter("grainSize0")->getDefaultValue());
    EXPECT_EQ(writtenBindings(), (Bindings{{20, "grainSize0"}, {25, "grainDrive0"}}));

    // A's retry writes it; B takes it in.
    waitForTheNextLookAtTheFile();
    editorTick(*a);
    EXPECT_FALSE(a->midiLearn.hasUnsavedChanges());
    EXPECT_EQ(writtenBindings(), (Bindings{{20, "grainMix0"}, {25, "grainDrive0"}}));
    editorTick(*b);
    EXPECT_EQ(b->midiLearn.getParameterForController(20), "grainMix0");
    EXPECT_EQ(b->midiLearn.getControllerForParameter("grainSize0"), -1);
}

// Another instance holds the map's lock for longer than a save waits (a process stopped in the
// middle of its write): the save gives up without writing, the change stays unsaved, and the
// next attempt after the pause writes it. A lock file left by a crashed instance is no obstacle.
TEST(MidiMapSharing, ASaveWaitsForTheLockOnlySoLongAndTriesAgainLater)
{
    removeUserFiles();
    const auto map = mw::io::getMidiMapFile();
    ASSERT_TRUE(map.getParentDirectory().createDirectory());
    ASSERT_TRUE(mw::io::ExclusiveFileLock::lockFileFor(map).create()); // left behind by a crash
    auto a = newInstance();
    learn(*a, "grainMix0", 20);
    {
        const mw::io::ExclusiveFileLock otherInstance(map, 0);
        ASSERT_TRUE(otherInstance.isLocked());
        const auto before = juce::Time::getMillisecondCounter();
        editorTick(*a);
        EXPECT_GE(juce::Time::getMillisecondCounter() - before, 900u) << "did not wait for the lock";
        EXPECT_TRUE(a->midiLearn.hasUnsavedChanges());
        EXPECT_FALSE(map.exists());
    }
    editorTick(*a); // the next attempt waits a while
    EXPECT_TRUE(a->midiLearn.hasUnsavedChanges());
    theClock().advance(1000);
    editorTick(*a);
    EXPECT_FALSE(a->midiLearn.hasUnsavedChanges());
    EXPECT_EQ(writtenBindings(), (Bindings{{20, "grainMix0"}}));
    expectNothingBesideTheMap();
}

namespace
{
// Bindings that two writers make, one after the other, at the same time: the first takes the
// controllers 0 to 63 for the first 64 parameters, the second the controllers 64 to 127 for the
// next 64. A binding one writer loses to the other's write never comes back (neither writes it
// again), so every lost write shows in the end.
constexpr int kBindingsPerWriter = 64;

juce::String parameterIdAt(mw::MottlewispAudioProcessor& processor, int index)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    return parameter != nullptr ? parameter->getParameterID() : juce::String();
}

Bindings bindingsOfBothWriters(mw::MottlewispAudioProcessor& processor)
{
    Bindings expected;
    for (int controller = 0; controller < 2 * kBindingsPerWriter; ++controller)
        expected[controller] = parameterIdAt(processor, controller);
    return expected;
}
} // namespace

// Instances in one process whose editors' timers run on different threads (hosts that run
// one message loop per plug-in window do), each learning and writing at once.
TEST(MidiMapSharing, InstancesWritingFromTwoThreadsAtOnceLoseNothing)
{
    removeUserFiles();
    std::unique_ptr<mw::MottlewispAudioProcessor> writers[] = {newInstance(), newInstance()};

    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            auto& instance = *writers[w];
            ++started;
            while (started < 2)
                std::this_thread::yield();
            for (int i = w * kBindingsPerWriter; i < (w + 1) * kBindingsPerWriter; ++i)
            {
                learn(instance, parameterIdAt(instance, i), i);
                editorTick(instance);
            }
        });
    for (auto& t : threads)
        t.join();

    for (auto& w : writers)
        EXPECT_FALSE(w->midiLearn.hasUnsavedChanges());
    EXPECT_EQ(writtenBindings(), bindingsOfBothWriters(*writers[0]));
    expectNothingBesideTheMap();
}

// The very first map: both instances make the folders for it at the same moment.
TEST(MidiMapSharing, TwoInstancesWritingTheFirstMapAtOnceBothGetIn)
{
    for (int round = 0; round < 40 && !HasFailure(); ++round)
    {
        SCOPED_TRACE(round);
        removeUserFiles();
        std::unique_ptr<mw::MottlewispAudioProcessor> writers[] = {newInstance(), newInstance()};
        learn(*writers[0], "grainMix0", 1);
        learn(*writers[1], "grainMix1", 2);

        std::atomic<int> started{0};
        const auto tickTogether = [&started](mw::MottlewispAudioProcessor& instance) {
            ++started;
            while (started < 2)
                std::this_thread::yield();
            editorTick(instance);
        };
        std::thread other(tickTogether, std::ref(*writers[1]));
        tickTogether(*writers[0]);
        other.join();

        EXPECT_EQ(writtenBindings(), (Bindings{{1, "grainMix0"}, {2, "grainMix1"}}));
        for (auto& w : writers)
            EXPECT_FALSE(w->midiLearn.hasUnsavedChanges());
    }
}

TEST(MidiMapSharing, TwoProcessesWritingAtOnceLoseNothing)
{
    removeUserFiles();
    const auto signals = juce::File(mw::testing::testHome()).getChildFile("signals");
    ASSERT_TRUE(signals.createDirectory());
    const auto go = signals.getChildFile("go");

    struct Writer
    {
        juce::File ready;
        juce::ChildProcess process;
    };
    Writer writers[2] = {{signals.getChildFile("ready0"), {}}, {signals.getChildFile("ready1"), {}}};
    for (int w = 0; w < 2; ++w)
    {
        const auto first = juce::String(w * kBindingsPerWriter);
        const juce::StringArray command{MOTTLEWISP_MIDIMAP_WRITER,          first,
                                        juce::String(kBindingsPerWriter),   first,
                                        writers[w].ready.getFullPathName(), go.getFullPathName()};
        ASSERT_TRUE(writers[w].process.start(command)) << command.joinIntoString(" ");
    }

    // Both instances exist before either starts writing.
    for (int waited = 0; !(writers[0].ready.exists() && writers[1].ready.exists()); waited += 5)
    {
        ASSERT_LT(waited, 60000) << "the writers did not start";
        juce::Thread::sleep(5);
    }
    ASSERT_TRUE(go.create());

    for (auto& w : writers)
    {
        const bool finished = w.process.waitForProcessToFinish(120000);
        if (!finished)
            w.process.kill();
        ASSERT_TRUE(finished) << "a writer did not finish";
        EXPECT_EQ(w.process.getExitCode(), 0u) << w.process.readAllProcessOutput();
    }

    auto fresh = newInstance();
    const auto expected = bindingsOfBothWriters(*fresh);
    EXPECT_EQ(writtenBindings(), expected);
    expectNothingBesideTheMap();
    for (const auto& [controller, parameterId] : expected)
        EXPECT_EQ(fresh->midiLearn.getControllerForParameter(parameterId), controller);
}
