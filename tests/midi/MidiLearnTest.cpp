/*
 * Drives a freshly built processor's MIDI-learn manager through three inputs: MIDI in processed
 * blocks, raw bytes handed to processMidiMessage, and hardware messages through
 * handleIncomingMidiMessage. beginLearning arms a learn, and the next controller message completes
 * it: that message only binds, and later messages on the same controller set the parameter from
 * their 0–127 value. The fixture wipes user files before each processor is built, so no saved map
 * is loaded into it. Other tests check that a learn steals controllers, that audio-thread work
 * allocates nothing, and that no lock is held while a parameter is set.
 */
#include "core/PluginProcessor.h"
#include "io/UserFolders.h"
#include "midi/MidiLearnHelpers.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

using mw::testing::controller;
using mw::testing::processWithMidi;
using mw::testing::valueOf;

namespace
{
// removeUserFiles runs inside the member initialiser through the comma operator, so it finishes
// before the processor's constructor could read an old map. processor and manager are declared
// after processorHolder, so they bind to an object that already exists.
class MidiLearn : public ::testing::Test
{
protected:
    MidiLearn()
        : processorHolder((mw::testing::removeUserFiles(), std::make_unique<mw::MottlewispAudioProcessor>()))
    {
    }

    // SetUp runs after the constructor, so every test starts from a processor prepared for
    // 64-sample blocks.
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

    // The learning message only binds: its value of 127 never reaches grainSize0, and the wait
    // ends with the binding unsaved.
    processWithMidi(processor, controller(1, 20, 127));
    EXPECT_EQ(valueOf(processor, "grainSize0"), before);
    EXPECT_EQ(manager.getControllerForParameter("grainSize0"), 20);
    EXPECT_EQ(manager.getLearningParameterId(), juce::String());
    EXPECT_TRUE(manager.hasUnsavedChanges());

    // The same message, now bound, drives grainSize0, and 127 gives 10000.
    processWithMidi(processor, controller(1, 20, 127));
    EXPECT_FLOAT_EQ(valueOf(processor, "grainSize0"), 10000.0f);
}

// Controller 7 is bound to grainDrive0 and controller 1 to grainMix0. Relearning grainMix0 on 7
// takes 7 from grainDrive0 and frees 1, which leaves the single binding of 7 to grainMix0.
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
    // The saved file has exactly one entry, so the freed and stolen bindings are not written.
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
    // Values 0 and 127 reach each end of a range. gateOn3 switches at 64, and 63 still gives 0.
    // lfoShape0 takes the nearest of its steps 0 to 5: 64/127×5 ≈ 2.52 gives 3, and 63/127×5 ≈
    // 2.48 gives 2.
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
        // A fresh controller number for each case keeps earlier cases' bindings intact. The
        // message at 0 binds, and the next one sets the value.
        processWithMidi(processor, controller(1, cc, 0));
        processWithMidi(processor, controller(1, cc, c.value));
        EXPECT_NEAR(valueOf(processor, c.id), c.expected, 0.01f);
        ++cc;
    }
}

TEST_F(MidiLearn, EveryChannelCountsAlike)
{
    // Learned on channel 16, then driven from channels 1, 16 and 9, which shows the channel is not
    // part of the binding.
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
    // After cancelling, a controller message neither binds nor leaves a change to save.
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

    // Clearing a real binding frees it and leaves a change that still has to be saved.
    manager.clearMapping("grainMix1");
    EXPECT_EQ(manager.getControllerForParameter("grainMix1"), -1);
    EXPECT_TRUE(manager.hasUnsavedChanges());

    manager.beginLearning("bandGain0");
    processWithMidi(processor, controller(1, 4, 64));
    manager.beginLearning("bandGain1");
    // clearAllMappings removes bandGain0's binding and also ends the learn that was pending for
    // bandGain1.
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
    // Neither the cut-short message nor the non-controller message moves grainMix0, even though it
    // is bound to controller 5.
    processWithMidi(processor, midi);
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix0"), 0.0f);

    // Raw bytes go straight to the manager, bypassing processBlock. A message whose data bytes
    // carry the top bit is applied, not refused.
    manager.processMidiMessage(highBits, 3, processor.parameters);
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix0"), 1.0f); // controller 5, value 127
    // Null data and zero length are passed only to show that they return without effect.
    manager.processMidiMessage(nullptr, 3, processor.parameters);
    manager.processMidiMessage(highBits, 0, processor.parameters);
}

TEST_F(MidiLearn, HardwareInputMessagesMoveParameters)
{
    manager.beginLearning("lfoRate2");
    // The hardware path learns and sets just as processBlock does. The note-on and the pitch-wheel
    // message that follow leave lfoRate2 at its value of 20 from controller value 127.
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(3, 74, 10));
    EXPECT_EQ(manager.getControllerForParameter("lfoRate2"), 74);
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(3, 74, 127));
    EXPECT_FLOAT_EQ(valueOf(processor, "lfoRate2"), 20.0f);
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 74, (juce::uint8) 0));
    manager.handleIncomingMidiMessage(nullptr, juce::MidiMessage::pitchWheel(1, 0));
    EXPECT_FLOAT_EQ(valueOf(processor, "lfoRate2"), 20.0f);

    // A manager that is not connected yet ignores hardware messages.
    mw::MidiLearnManager unconnected;
    // A default-built manager has no parameters connected, so the message neither completes the
    // learn nor ends it.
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
    // A query from this thread before counting starts, after the two learns set up above.
    manager.getControllerForParameter("grainMix1");

    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    auto midi = controller(1, 6, 0);
    for (const char* id : {"grainMix0", "grainDrive3"})
    {
        SCOPED_TRACE(id);
        manager.beginLearning(id);
        // The counter covers only processBlock, so anything beginLearning does on this thread is
        // not counted.
        mw::testing::ScopedAllocationCounter counter;
        // The same controller 6 message serves both learns. The first moves 6 from grainMix1 to
        // grainMix0 and frees 5. The second moves 6 on to grainDrive3.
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
    // grainMix1 lost controller 6, so value 127 leaves it at 0.
    EXPECT_FLOAT_EQ(valueOf(processor, "grainMix1"), 0.0f);
}

TEST_F(MidiLearn, TheLockIsNotHeldWhileAParameterIsSet)
{
    // A listener of the parameter (a host's, say) that needs another thread which asks the
    // manager something: it must not wait for the thread that is setting the parameter.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        explicit Listener(mw::MidiLearnManager& m) : manager(m) {}
        // If the setting thread held the manager's lock during this callback, the async query
        // would block, and wait_for would time out after two seconds and record false.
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
    // One change comes through the hardware path and one through processBlock, so the listener
    // fires twice and answers gets two entries.
    manager.handleIncomingMidiMessage(nullptr,
                                      juce::MidiMessage::controllerEvent(1, 9, 100)); // a hardware thread
    processWithMidi(processor, controller(1, 9, 50));                                 // the audio thread
    parameter->removeListener(&listener);
    ASSERT_EQ(listener.answers.size(), 2u);
    EXPECT_TRUE(listener.answers[0]) << "a hardware thread held the lock while setting the parameter";
    EXPECT_TRUE(listener.answers[1]) << "the audio thread held the lock while setting the parameter";
    for (auto& answer : listener.asked)
        EXPECT_EQ(answer.get(), 9);
    // The audio-thread value is set last: 50/127 ≈ 0.394 on grainMix3's normalised scale.
    EXPECT_NEAR(valueOf(processor, "grainMix3"), 50.0f / 127.0f, 1e-2f);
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
    // The warm-up block lets any first-use allocation happen before counting starts.
    processor.processBlock(buffer, midi); // warm up
    mw::testing::ScopedAllocationCounter counter;
    processor.processBlock(buffer, midi);
    EXPECT_EQ(counter.count(), 0u);
}
