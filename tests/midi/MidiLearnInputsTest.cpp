#include "core/PluginProcessor.h"
#include "midi/MidiLearnHelpers.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using mw::testing::removeUserFiles;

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
