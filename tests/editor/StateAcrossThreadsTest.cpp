// The state tree between the host's threads and the editor.
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/EditorWindow.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Checks that state saved from another thread is never torn while the editor is busy. A host
// thread keeps taking state blobs and counts any that fail to read back or carry a uiScale outside
// 0.5 to 2.0. Meanwhile the main thread clicks toggles, resizes the editor, edits, undoes and
// redoes for about 1.5 seconds.
TEST(StateAcrossThreads, ABlobTakenAtAnyMomentIsWhole)
{
    mw::testing::ForgetUiSettings forgotten;
    mw::MottlewispAudioProcessor processor;
    mw::MottlewispAudioProcessorEditor editor(processor);
    auto& content = editor.getContent();

    // The host saves the project over and over from a thread of its own.
    std::atomic<bool> running{true};
    std::atomic<int> blobs{0}, broken{0};
    std::thread host([&] {
        while (running)
        {
            juce::MemoryBlock blob;
            processor.getStateInformation(blob);
            const auto xml = mw::testing::wholeBlob(blob, true);
            bool whole = xml != nullptr;
            // A blob without uiScale still counts as whole; only a present value outside the range
            // marks it broken.
            if (whole && xml->hasAttribute("uiScale"))
                whole =
                    xml->getDoubleAttribute("uiScale") >= 0.5 && xml->getDoubleAttribute("uiScale") <= 2.0;
            broken += whole ? 0 : 1;
            ++blobs;
        }
    });

    // Meanwhile the editor lays itself out, the user edits, undoes and redoes.
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    for (int round = 0; juce::Time::getMillisecondCounter() < end; ++round)
    {
        auto& toggle = round % 2 == 0 ? content.getGateToggle() : content.getLfoToggle();
        toggle.mouseDown(mw::testing::mouseDownOn(toggle));
        // Width cycles from 450 to 1799: (round * 37) % 1350 stays in 0 to 1349.
        editor.setSize(450 + (round * 37) % 1350, 100);
        processor.beginUndoStep();
        mw::setParameterValue(*processor.parameters.getParameter("grainMix" + juce::String(round % 4)),
                              (float) (round % 10) / 10.0f);
        // Round 0 both undoes and redoes; round 15 does both again.
        if (round % 3 == 0)
            processor.undo();
        if (round % 5 == 0)
            processor.redo();
        content.refreshNow();
    }
    // Clear the flag before joining, or the host loop never ends and join blocks.
    running = false;
    host.join();

    // More than 20 blobs shows the saves really overlapped the edits.
    EXPECT_GT(blobs.load(), 20);
    EXPECT_EQ(broken.load(), 0);
}
