// A new user's first look at the preset box: the factory bank is there without any install step,
// and choosing a preset loads it.
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "support/EditorWindow.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(FactoryBankEditor, ANewUsersPresetBoxListsTheBankAndLoadsFromIt)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    const auto& bank = mw::factoryPresets();
    ASSERT_FALSE(bank.empty()) << "the plug-in has no factory presets";
    ASSERT_FALSE(juce::File(mw::testing::testHome()).getChildFile("Documents").exists()); // a new home

    mw::testing::EditorWindow window;
    auto& box = window.content().getPresetBox();
    juce::StringArray listed, expected;
    for (int i = 0; i < box.getNumItems(); ++i)
        listed.add(box.getItemText(i));
    for (const auto& preset : bank)
        expected.add(preset.name);
    EXPECT_EQ(listed.joinIntoString("|"), expected.joinIntoString("|"));
    EXPECT_EQ(box.getSelectedId(), 0); // "-- no preset --" until the user chooses

    // The last preset, as the user picks it from the box: every value it holds arrives.
    const auto& chosen = bank.back();
    juce::String error;
    const auto contents = mw::parsePreset(chosen.xml, error);
    ASSERT_TRUE(contents.has_value()) << error;
    box.setSelectedId(box.getItemId(box.getNumItems() - 1), juce::sendNotificationSync);
    EXPECT_EQ(box.getText(), chosen.name);
    int checked = 0;
    for (const auto& entry : contents->entries)
    {
        if (mw::testing::findParameter(window.processor, entry.id) == nullptr)
            continue;
        EXPECT_NEAR(mw::testing::valueOf(window.processor, entry.id), entry.value,
                    1e-4f * std::max(1.0f, std::abs(entry.value)))
            << entry.id;
        ++checked;
    }
    EXPECT_EQ(checked, mw::kNumParameters);
    EXPECT_EQ(window.processor.undoManager.getUndoDescription(), "Load Preset: " + chosen.name);
}
