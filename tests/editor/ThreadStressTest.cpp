// Every thread that reaches the plug-in, at once: the host's audio thread processing (with
// automation and controllers in its MIDI), a hardware MIDI input's thread sending controllers,
// a host thread saving the state over and over, and the message thread getting and setting
// state, loading presets, learning and clearing controllers, undoing and redoing, and opening
// and closing the editor. Run under ThreadSanitizer by tools/run-sanitizers.sh; in the normal
// suite it checks that nothing hangs, every blob is whole and every sample finite.
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "io/UserFolders.h"
#include "presets/PresetLibrary.h"
#include "support/EditorWindow.h"
#include "support/HeadlessDriver.h"
#include "support/HeavySetting.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Seconds of stress: longer when asked (the sanitizer runs ask for more).
int stressMilliseconds()
{
    const char* seconds = std::getenv("MOTTLEWISP_STRESS_SECONDS");
    return seconds != nullptr ? juce::jmax(1, std::atoi(seconds)) * 1000 : 3000;
}
} // namespace

TEST(ThreadStress, AudioHardwareMidiHostAndMessageThreadsAtOnce)
{
    mw::testing::ForgetUiSettings forgotten;
    mw::testing::ScopedEnv software("MOTTLEWISP_SOFTWARE_RENDERING", "1");
    mw::MottlewispAudioProcessor processor;
    mw::testing::HeadlessDriver::Options options;
    options.bpm = 128.0;
    mw::testing::HeadlessDriver driver(processor, options);

    // What the message thread loads: a preset of the heavy setting and the state of a fresh
    // instance.
    const auto presets = mw::io::presetsFolderIn(mw::io::userDocumentsFolder());
    for (const auto& [id, value] : mw::testing::heavySettingValues())
        mw::testing::setParameter(processor, id, value);
    ASSERT_TRUE(mw::savePreset(presets, processor.parameters, "Stress").wasOk());
    juce::MemoryBlock freshState;
    mw::MottlewispAudioProcessor().getStateInformation(freshState);

    // Controllers the threads send: some bound, one that a learn takes.
    const juce::StringArray learnable{"grainMix0", "bandGain1", "gateDepth2", "lfoRate3", "grainDrive1"};
    for (int i = 0; i < learnable.size(); ++i)
    {
        processor.midiLearn.beginLearning(learnable[i]);
        processor.midiLearn.processControllerChange(20 + i, 0, processor.parameters);
    }

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0}, nonFinite{0}, controllers{0}, blobs{0}, broken{0};

    std::thread audio([&] {
        juce::Random random(1);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        const auto& parameters = processor.getParameters();
        while (running)
        {
            const int size = random.nextInt(257);
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, size);
            mw::testing::fillNoise(block, random);
            midi.clear();
            midi.addEvent(juce::MidiMessage::controllerEvent(1 + random.nextInt(16), 20 + random.nextInt(8),
                                                             random.nextInt(128)),
                          0);
            // The host automates a parameter or two before the block.
            parameters[random.nextInt(parameters.size())]->setValueNotifyingHost(random.nextFloat());
            processor.processBlock(block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    nonFinite += std::isfinite(block.getSample(ch, i)) ? 0 : 1;
            ++blocks;
        }
    });

    // The framework delivers a hardware input's messages on a thread of its own.
    std::thread hardware([&] {
        int value = 0;
        while (running)
        {
            processor.midiLearn.handleIncomingMidiMessage(
                nullptr, juce::MidiMessage::controllerEvent(1, 20 + value % 8, value % 128));
            ++value;
            ++controllers;
            if (value % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    std::thread host([&] {
        while (running)
        {
            juce::MemoryBlock blob;
            processor.getStateInformation(blob);
            broken += mw::testing::wholeBlob(blob, false) != nullptr ? 0 : 1;
            ++blobs;
        }
    });

    // The message thread: everything the editor and the host do there, in turn.
    std::unique_ptr<mw::MottlewispAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    const auto closeEditor = [&] {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        editor.reset();
    };
    // For the time asked, and at least until every kind of step has come round a few times and
    // every other thread has done its share, however slow the build (sanitizers) makes them.
    const bool display = mw::testing::haveDisplay();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) stressMilliseconds();
    const auto busyEnough = [&] {
        return blocks.load() >= 20 && controllers.load() >= 200 && blobs.load() >= 10;
    };
    int rounds = 0;
    for (; juce::Time::getMillisecondCounter() < end || rounds < 48 || !busyEnough(); ++rounds)
    {
        switch (rounds % 12)
        {
            case 0:
            {
                juce::MemoryBlock blob;
                processor.getStateInformation(blob);
                processor.setStateInformation(blob.getData(), (int) blob.getSize());
                break;
            }
            case 1: mw::loadPreset(presets, "Stress", processor.parameters, processor); break;
            case 2: processor.midiLearn.beginLearning(learnable[rounds % learnable.size()]); break;
            case 3: processor.undo(); break;
            case 4:
                if (editor == nullptr)
                {
                    editor.reset(
                        dynamic_cast<mw::MottlewispAudioProcessorEditor*>(processor.createEditorIfNeeded()));
                    if (display)
                    {
                        window = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0);
                        window->setContentNonOwned(editor.get(), true);
                        window->setVisible(true);
                    }
                }
                else
                {
                    processor.editorBeingDeleted(editor.get());
                    closeEditor();
                }
                break;
            case 5:
                if (editor != nullptr)
                {
                    auto& content = editor->getContent();
                    auto& toggle = rounds % 2 == 0 ? content.getGateToggle() : content.getLfoToggle();
                    toggle.mouseDown(mw::testing::mouseDownOn(toggle));
                    editor->setSize(450 + (rounds * 37) % 1350, 100);
                }
                break;
            case 6: processor.redo(); break;
            case 7: processor.midiLearn.clearMapping(learnable[(rounds / 12) % learnable.size()]); break;
            case 8: processor.setStateInformation(freshState.getData(), (int) freshState.getSize()); break;
            case 9: mw::resetToDefaults(processor.parameters, processor); break;
            case 10:
                if (rounds % 48 == 10)
                    processor.midiLearn.clearAllMappings();
                else
                    processor.midiLearn.cancelLearning();
                break;
            default: break;
        }
        // Timers: the parameter tree's flush, the editor's refresh, the map's save.
        mw::testing::pumpMessages(2);
    }
    if (editor != nullptr)
        processor.editorBeingDeleted(editor.get());
    closeEditor();

    // A thread stuck on a lock never ends: the test's time limit reports it.
    running = false;
    audio.join();
    hardware.join();
    host.join();

    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
}
