// Texts the framework's XML parser could hang on, recurse without end on or be misled by, tried
// against every reader of XML the plug-in has: the host's state, a preset file, the settings
// file, the MIDI map.
// Each is refused whole, at once, and leaves things as they were.
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "midi/MidiLearnManager.h"
#include "presets/PresetLibrary.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// One reader: the root its files have, a setting it would take if it read past the trap, and
// how it is given a text: takesNothingFrom says whether the reader left everything as it was.
struct Reader
{
    const char* name;
    std::string root, setting;
    std::function<bool(const std::string& text)> takesNothingFrom;
};

// A state blob as the processor writes them: a magic number, the length, the UTF-8 text.
juce::MemoryBlock stateBlob(const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int) text.size());
    out.write(text.data(), text.size());
    out.writeByte(0);
    out.flush();
    return block;
}

juce::File scratchFile(const char* name)
{
    const auto dir = juce::File(mw::testing::testHome()).getChildFile("hostile");
    dir.createDirectory();
    return dir.getChildFile(name);
}

std::vector<Reader> readers()
{
    return {
        {"the host's state", "Parameters", R"(<PARAM id="bandGain1" value="-6"/>)",
         [](const std::string& text) {
             mw::MottlewispAudioProcessor p;
             // An undo history, which a refused state may not clear either.
             p.beginUndoStep();
             mw::setParameterValue(mw::testing::parameter(p, "grainSize1"), 300.0f);
             p.recordPendingChanges();
             std::vector<float> before;
             for (auto* param : p.getParameters())
                 before.push_back(param->getValue());

             const auto blob = stateBlob(text);
             p.setStateInformation(blob.getData(), (int) blob.getSize());

             std::vector<float> after;
             for (auto* param : p.getParameters())
                 after.push_back(param->getValue());
             return after == before && p.undoManager.canUndo();
         }},
        {"a preset file", "Parameters", R"(<PARAM id="grainMix1" value="0.5"/>)",
         [](const std::string& text) {
             mw::MottlewispAudioProcessor p;
             const auto file = scratchFile("hostile.xml");
             EXPECT_TRUE(file.replaceWithText(juce::String::fromUTF8(text.data(), (int) text.size())));
             const bool loaded =
                 mw::loadPreset(file.getParentDirectory(), "hostile", p.parameters, p).has_value();
             return !loaded && mw::testing::valueOf(p, "grainMix1") == 0.0f;
         }},
        {"the settings file", "PROPERTIES", R"(<VALUE name="uiScale" val="1.5"/>)",
         [](const std::string& text) {
             const auto file = mw::UiSettings::settingsFileFor("Mottlewisp");
             EXPECT_TRUE(file.getParentDirectory().createDirectory());
             EXPECT_TRUE(file.replaceWithText(juce::String::fromUTF8(text.data(), (int) text.size())));
             const mw::MottlewispAudioProcessor p;
             return !p.parameters.state.hasProperty("uiScale");
         }},
        {"the MIDI map", "MidiMap", R"(<Entry cc="1" param="grainMix0"/>)",
         [](const std::string& text) {
             const auto file = scratchFile("midimap.xml");
             EXPECT_TRUE(file.replaceWithText(juce::String::fromUTF8(text.data(), (int) text.size())));
             mw::MidiLearnManager manager;
             manager.loadMappings(file);
             return manager.getParameterForController(1).isEmpty();
         }},
    };
}

std::string repeated(const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// The traps, each made for a reader's root and setting.
struct Trap
{
    const char* name;
    std::function<std::string(const std::string& root, const std::string& setting)> text;
};

const Trap kTraps[] = {
    // The framework's parser loops forever on an instruction followed by text in an element.
    {"an instruction inside an element, the setting before it",
     [](auto& root, auto& setting) { return "<" + root + ">" + setting + "<?x?>text</" + root + ">"; }},
    {"an instruction inside an element, the setting after it",
     [](auto& root, auto& setting) { return "<" + root + "><?x?>text" + setting + "</" + root + ">"; }},
    // Its entities are parsed as elements where no check of the text can see them.
    {"a document type defining the setting as an entity",
     [](auto& root, auto& setting) {
         return "<!DOCTYPE " + root + " [<!ENTITY a \"" + setting + "\">]><" + root + ">&a;</" + root + ">";
     }},
    // Each level is a level of the parser's recursion.
    {"200000 levels deep, never closed",
     [](auto& root, auto& setting) { return "<" + root + ">" + setting + repeated("<a>", 200000); }},
    {"100000 levels deep, all closed",
     [](auto& root, auto& setting) {
         return "<" + root + ">" + setting + repeated("<a>", 100000) + repeated("</a>", 100000) + "</" +
                root + ">";
     }},
};
} // namespace

TEST(HostileXml, EveryReaderRefusesEveryTrapWholeWithoutHanging)
{
    for (const auto& reader : readers())
    {
        SCOPED_TRACE(reader.name);
        // The readers do take the setting from a plain text: a refusal below is the trap's doing.
        ASSERT_FALSE(
            reader.takesNothingFrom("<" + reader.root + ">" + reader.setting + "</" + reader.root + ">"));

        for (const auto& trap : kTraps)
        {
            SCOPED_TRACE(trap.name);
            const auto text = trap.text(reader.root, reader.setting);
            bool tookNothing = false;
            mw::testing::finishWithin(30, trap.name, [&] { tookNothing = reader.takesNothingFrom(text); });
            EXPECT_TRUE(tookNothing);
        }
    }
}
