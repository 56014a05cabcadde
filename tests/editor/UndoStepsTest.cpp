// Undo steps as the mouse makes them: the X server's own pointer clicks and drags in a real
// window. Clicks sent together reach the window together, so no timer (the editor's tick, which
// records the user's changes, or the parameter tree's, which writes values into its state) runs
// between them; timers run only when the test waits, as between a user's actions.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "io/UserFolders.h"
#include "presets/PresetLibrary.h"
#include "support/EditorWindow.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using S = mw::layout::StripSlot;

namespace
{
struct UndoWindow : mw::testing::EditorWindow
{
    // At 0.6 of the design size the whole editor fits the virtual screen, where the pointer can
    // reach every control.
    UndoWindow()
    {
        editor->setSize(540, 100);
        mw::testing::pumpMessages(100);
    }

    juce::Button& freeze(int band)
    {
        return *dynamic_cast<juce::Button*>(content().getStrip(band).getControl(S::freeze));
    }
    bool frozen(int band)
    {
        return mw::testing::valueOf(processor, "grainFreeze" + juce::String(band)) >= 0.5f;
    }
    bool limiting() { return mw::testing::valueOf(processor, "limiterOn") >= 0.5f; }

    // The arrow buttons are enabled by the editor's 33 ms tick; a hand takes longer than that
    // to reach them.
    void clickUndo() { clickArrow(content().getUndoButton()); }
    void clickRedo() { clickArrow(content().getRedoButton()); }

    // A press and release of the pointer on a knob, a drag of it in ten moves (the message loop
    // running between them, timers included, as while a hand moves) and the release.
    void dragSlowly(juce::Component& target, juce::Point<float> from, juce::Point<float> by)
    {
        pointTo(target, from);
        pointer.press();
        for (int step = 1; step <= 10; ++step)
        {
            handlePointer();
            mw::testing::pumpMessages(40);
            pointTo(target, from + by * ((float) step / 10.0f));
        }
        pointer.release();
        handlePointer();
    }

private:
    void clickArrow(juce::Button& arrow)
    {
        ASSERT_TRUE(mw::testing::pumpUntil([&] { return arrow.isEnabled(); }, 1000));
        click(arrow);
        handlePointer();
    }
};
} // namespace

TEST(UndoSteps, TwoClicksAtOnceAreTwoSteps)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    ASSERT_FALSE(w.frozen(0));
    ASSERT_FALSE(w.frozen(1));

    w.click(w.freeze(0));
    w.click(w.freeze(1));
    ASSERT_TRUE(w.handlePointer());
    ASSERT_TRUE(w.frozen(0));
    ASSERT_TRUE(w.frozen(1));

    w.clickUndo();
    EXPECT_TRUE(w.frozen(0));
    EXPECT_FALSE(w.frozen(1));
    w.clickUndo();
    EXPECT_FALSE(w.frozen(0));
    EXPECT_FALSE(w.frozen(1));
    w.clickRedo();
    EXPECT_TRUE(w.frozen(0));
    EXPECT_FALSE(w.frozen(1));
}

TEST(UndoSteps, AnUndoRightAfterAClickTakesBackThatClickAndKeepsTheRedo)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    const bool limitingBefore = w.limiting();

    // LIMIT, then once the tree has written it (the undo button shows it) FRZ and at once undo.
    w.click(w.content().getLimitButton());
    ASSERT_TRUE(w.handlePointer());
    ASSERT_NE(w.limiting(), limitingBefore);
    ASSERT_TRUE(mw::testing::pumpUntil([&] { return w.content().getUndoButton().isEnabled(); }, 5000));
    w.click(w.freeze(2));
    w.click(w.content().getUndoButton());
    ASSERT_TRUE(w.handlePointer());
    EXPECT_FALSE(w.frozen(2));
    EXPECT_NE(w.limiting(), limitingBefore);

    // The redo brings FRZ back, and the step before it is still there, whole.
    w.clickRedo();
    EXPECT_TRUE(w.frozen(2));
    EXPECT_NE(w.limiting(), limitingBefore);
    w.clickUndo();
    w.clickUndo();
    EXPECT_FALSE(w.frozen(2));
    EXPECT_EQ(w.limiting(), limitingBefore);
}

TEST(UndoSteps, TheUndoButtonIsEnabledOnTheTickAfterAClick)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    w.content().refreshNow();
    ASSERT_FALSE(w.content().getUndoButton().isEnabled());

    w.click(w.freeze(3));
    ASSERT_TRUE(w.handlePointer());
    ASSERT_TRUE(w.frozen(3));
    w.content().refreshNow(); // the editor's next tick
    EXPECT_TRUE(w.content().getUndoButton().isEnabled());
    EXPECT_FALSE(w.content().getRedoButton().isEnabled());
}

namespace
{
// A drag that makes one step after a click that made another: what is dragged, from where and by
// how much, and whether the host automates another parameter from its own thread meanwhile.
struct DragCase
{
    const char* name;
    const char* parameterId;
    std::function<juce::Component&(UndoWindow&)> target;
    std::function<juce::Point<float>(UndoWindow&, juce::Component& target)> from;
    juce::Point<float> by;
    bool hostAutomatesMeanwhile;
};

const DragCase kDrags[] = {
    {"a knob, while the host automates",
     "grainMix0",
     [](UndoWindow& w) -> juce::Component& { return *w.content().getStrip(0).getControl(S::mix); },
     [](UndoWindow&, juce::Component& knob) {
         return knob.getLocalBounds().getCentre().toFloat().withY(20.0f);
     },
     {0.0f, -40.0f},
     true},
    // The LowMid handle, near the top of the display, dragged to the right.
    {"the spectrum's LowMid handle",
     "bandCenter1",
     [](UndoWindow& w) -> juce::Component& { return w.content().getSpectrum(); },
     [](UndoWindow& w, juce::Component& spectrum) {
         const float x = mw::SpectrumAnalyzer::frequencyToX(w.processor.displayCenterHz[1].load(),
                                                            (float) spectrum.getWidth());
         return juce::Point<float>(x, 4.0f);
     },
     {120.0f, 0.0f},
     false},
};

// The host moves another parameter from its own thread while the object lives.
class HostAutomating
{
public:
    explicit HostAutomating(juce::RangedAudioParameter& p)
        : thread([this, &p] {
              for (int i = 0; running; ++i)
              {
                  p.setValueNotifyingHost((float) (i % 100) / 100.0f);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~HostAutomating()
    {
        running = false;
        thread.join();
    }

private:
    std::atomic<bool> running{true};
    std::thread thread;
};

void dragIsOneStep(const DragCase& drag)
{
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    auto& target = drag.target(w);
    auto& dragged = *w.processor.parameters.getParameter(drag.parameterId);
    const float before = dragged.getValue();
    {
        std::optional<HostAutomating> host;
        if (drag.hostAutomatesMeanwhile)
            host.emplace(*w.processor.parameters.getParameter("grainScatter2"));

        // A click (the step before), then a slow drag.
        w.click(w.freeze(3));
        ASSERT_TRUE(w.handlePointer());
        ASSERT_TRUE(w.frozen(3));
        w.dragSlowly(target, drag.from(w, target), drag.by);
    }
    const float after = dragged.getValue();
    ASSERT_GT(after, before);

    w.clickUndo();
    EXPECT_EQ(dragged.getValue(), before);
    EXPECT_TRUE(w.frozen(3));
    w.clickRedo();
    EXPECT_EQ(dragged.getValue(), after);
}
} // namespace

TEST(UndoSteps, ADragIsOneStep)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    for (const auto& drag : kDrags)
    {
        SCOPED_TRACE(drag.name);
        dragIsOneStep(drag);
    }
}

TEST(UndoSteps, ADoubleClickOnAKnobReturnsItToItsDefaultAsOneStep)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    UndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    auto& knob = *dynamic_cast<juce::Slider*>(w.content().getStrip(2).getControl(S::size));
    auto& size = *w.processor.parameters.getParameter("grainSize2");
    const float defaultValue = size.getDefaultValue();

    w.dragSlowly(knob, knob.getLocalBounds().getCentre().toFloat(), {0.0f, -30.0f});
    const float dragged = size.getValue();
    ASSERT_NE(dragged, defaultValue);
    mw::testing::pumpMessages(600); // longer than a double click takes

    w.click(knob);
    w.click(knob);
    ASSERT_TRUE(w.handlePointer());
    EXPECT_EQ(size.getValue(), defaultValue);
    EXPECT_NEAR(knob.getValue(), (double) size.convertFrom0to1(defaultValue), 1e-3);

    w.clickUndo();
    EXPECT_EQ(size.getValue(), dragged);
}

namespace
{
// A host playing on its audio thread all the while: it automates two parameters as the
// framework's VST3 wrapper hands a host's automation to a parameter (set and listeners told,
// when the value differs), and a hardware controller bound by MIDI learn moves a third in the
// MIDI of the blocks it processes.
class BusyHost
{
public:
    static constexpr const char* kMoved[] = {"grainScatter2", "masterMix", "bandGain3"};

    explicit BusyHost(mw::MottlewispAudioProcessor& p) : processor(p)
    {
        for (size_t k = 0; k < std::size(kMoved); ++k)
            firstValues[k] = processor.parameters.getParameter(kMoved[k])->getValue();
        processor.midiLearn.beginLearning(kMoved[2]);
        processor.midiLearn.processControllerChange(kController, 0, processor.parameters);
        processor.prepareToPlay(48000.0, kBlockSize);
        thread = std::thread([this] { run(); });
        EXPECT_TRUE(mw::testing::pumpUntil([this] { return blocks.load() > 10; }, 5000));
    }

    ~BusyHost() { stop(); }

    // Whether every one of the three has moved, the controller's too.
    bool movedThemAll() const
    {
        return std::all_of(moved.begin(), moved.end(), [](const auto& m) { return m.load(); });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    static constexpr int kController = 21;
    static constexpr int kBlockSize = 256;

    void run()
    {
        juce::AudioBuffer<float> buffer(2, kBlockSize);
        juce::MidiBuffer midi;
        auto& scatter = *processor.parameters.getParameter(kMoved[0]);
        auto& mix = *processor.parameters.getParameter(kMoved[1]);
        for (int i = 0; running; ++i)
        {
            const float ramp = (float) (i % 97) / 96.0f;
            for (auto [parameter, value] : {std::pair{&scatter, ramp}, std::pair{&mix, 1.0f - ramp}})
                if (parameter->getValue() != value)
                    parameter->setValueNotifyingHost(value);
            midi.clear();
            midi.addEvent(juce::MidiMessage::controllerEvent(1, kController, (i * 5) % 128), 0);
            buffer.clear();
            processor.processBlock(buffer, midi);
            ++blocks;
            for (size_t k = 0; k < std::size(kMoved); ++k)
                if (processor.parameters.getParameter(kMoved[k])->getValue() != firstValues[k])
                    moved[k] = true;
            // About the pace of real time: automation never stops while the user works.
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    mw::MottlewispAudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::array<float, std::size(kMoved)> firstValues{};
    std::array<std::atomic<bool>, std::size(kMoved)> moved{};
    std::thread thread;
};

constexpr const char* kPresetName = "0 Undo";

// A preset in the user's folder, written before the editor lists it, that differs from the
// defaults in a knob, a switch and a choice.
struct PresetOnDisk
{
    PresetOnDisk()
    {
        mw::MottlewispAudioProcessor other;
        mw::testing::setParameter(other, "grainMix1", 0.7f);
        mw::testing::setParameter(other, "grainFreeze2", 1.0f);
        mw::testing::setParameter(other, "lfoShape0", 2.0f);
        const auto folder = mw::io::presetsFolderIn(mw::io::userDocumentsFolder());
        EXPECT_TRUE(mw::savePreset(folder, other.parameters, kPresetName).wasOk());
    }
};

struct BusyUndoWindow : PresetOnDisk, UndoWindow
{
    // Every parameter the user may change: all but those the host moves.
    std::vector<float> userValues()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter*>(p)->paramID;
            if (std::none_of(std::begin(BusyHost::kMoved), std::end(BusyHost::kMoved),
                             [&](const char* moved) { return id == moved; }))
                values.push_back(p->getValue());
        }
        return values;
    }

    // The item of the open popup menu that shows a text.
    static juce::Component* menuItem(const juce::String& text)
    {
        std::function<juce::Component*(juce::Component&)> find = [&](juce::Component& c) -> juce::Component* {
            if (auto* handler = c.getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                    return &c;
            for (auto* child : c.getChildren())
                if (auto* found = find(*child))
                    return found;
            return nullptr;
        };
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = find(*desktop.getComponent(i)))
                return found;
        return nullptr;
    }

    // The preset box clicked, and the preset clicked in the menu it opens. The menu is a window
    // of its own, which takes the pointer's press and release as they come.
    void choosePreset(const juce::String& name)
    {
        click(content().getPresetBox());
        ASSERT_TRUE(handlePointer());
        juce::Component* item = nullptr;
        ASSERT_TRUE(mw::testing::pumpUntil([&] { return (item = menuItem(name)) != nullptr; }, 5000))
            << "the preset box showed no item \"" << name << "\"";
        // The menu's window takes this click: it counts with what the editor's window took.
        item->getTopLevelComponent()->addMouseListener(&seen, true);
        pointTo(*item, item->getLocalBounds().getCentre().toFloat());
        pointer.sync();
        mw::testing::pumpMessages(400); // a menu opened a moment ago takes no release
        pointer.press();
        pointer.sync();
        mw::testing::pumpMessages(100);
        pointer.release();
        pointer.sync();
        ASSERT_TRUE(mw::testing::pumpUntil([&] { return content().getPresetBox().getText() == name; }, 5000))
            << "the preset was not chosen";
    }
};

// What the user does, by pointer, while the host moves other parameters.
struct UserEdit
{
    const char* name;
    std::function<void(BusyUndoWindow&)> make;
};

std::ostream& operator<<(std::ostream& os, const UserEdit& edit)
{
    return os << edit.name;
}

const UserEdit kUserEdits[] = {
    {"KnobDragged",
     [](BusyUndoWindow& w) {
         auto& knob = *w.content().getStrip(0).getControl(S::mix);
         w.dragSlowly(knob, knob.getLocalBounds().getCentre().toFloat().withY(20.0f), {0.0f, -40.0f});
     }},
    {"SwitchClicked",
     [](BusyUndoWindow& w) {
         w.click(w.content().getLimitButton());
         EXPECT_TRUE(w.handlePointer());
     }},
    {"ResetClicked",
     [](BusyUndoWindow& w) {
         w.click(w.content().getResetButton());
         EXPECT_TRUE(w.handlePointer());
     }},
    {"PresetChosen", [](BusyUndoWindow& w) { w.choosePreset(kPresetName); }},
};

class UndoSteps : public ::testing::TestWithParam<UserEdit>
{
};
} // namespace

TEST_P(UndoSteps, EachClickTakesBackTheUsersLastEditAndRedoBringsItBack)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY();
    BusyUndoWindow w;
    ASSERT_TRUE(w.pointer.ok());
    const auto untouched = w.userValues();
    BusyHost host(w.processor);

    // The step before: a knob dragged away from its default (RESET takes it back there).
    auto& size = *w.content().getStrip(1).getControl(S::size);
    w.dragSlowly(size, size.getLocalBounds().getCentre().toFloat(), {0.0f, -30.0f});
    const auto before = w.userValues();
    ASSERT_NE(before, untouched);

    GetParam().make(w);
    const auto edited = w.userValues();
    ASSERT_NE(edited, before);

    // The hand on its way to the undo button: the host goes on, the framework's timers run.
    mw::testing::pumpMessages(700);
    w.clickUndo();
    EXPECT_EQ(w.userValues(), before);
    mw::testing::pumpMessages(300);
    w.clickRedo();
    EXPECT_EQ(w.userValues(), edited);

    mw::testing::pumpMessages(300);
    w.clickUndo();
    EXPECT_EQ(w.userValues(), before);
    mw::testing::pumpMessages(300);
    w.clickUndo();
    EXPECT_EQ(w.userValues(), untouched);

    // The host's moves are no steps: with the user's two taken back there is nothing to undo.
    mw::testing::pumpMessages(300);
    w.content().refreshNow();
    EXPECT_FALSE(w.content().getUndoButton().isEnabled());
    EXPECT_TRUE(w.content().getRedoButton().isEnabled());

    // The saved state holds every value as it now stands, those the host moved included.
    EXPECT_TRUE(host.movedThemAll());
    host.stop();
    juce::MemoryBlock blob;
    w.processor.getStateInformation(blob);
    const auto xml = mw::testing::wholeBlob(blob, true);
    ASSERT_NE(xml, nullptr);
    for (auto* p : w.processor.getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*>(p);
        const auto* saved = xml->getChildByAttribute("id", ranged.paramID);
        ASSERT_NE(saved, nullptr) << ranged.paramID;
        EXPECT_FLOAT_EQ((float) saved->getDoubleAttribute("value"), ranged.convertFrom0to1(ranged.getValue()))
            << ranged.paramID;
    }
}

INSTANTIATE_TEST_SUITE_P(WhileTheHostAutomates, UndoSteps, ::testing::ValuesIn(kUserEdits),
                         [](const auto& test) { return std::string(test.param.name); });
