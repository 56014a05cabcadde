// The MIDI CC menu of a knob: its items for each state and what each item does.
#include "editor/widgets/KnobRightClickListener.h"
#include "midi/MidiLearnManager.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// One menu entry cut down to its id, text and enabled flag, so that a whole menu can be compared
// with one EXPECT_EQ against a list written in the test.
struct Item
{
    int id;
    std::string text;
    bool enabled;
    bool operator==(const Item& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

// Lets gtest print each Item of a failed comparison as {id, "text", enabled}, rather than as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Item& item)
{
    return os << "{" << item.id << ", \"" << item.text << "\", " << (item.enabled ? "enabled" : "disabled")
              << "}";
}

// itemsOf turns every separator into this value, so an expected list pins a separator down by its
// position alone.
const Item separator{-1, "", false};

// Walks the menu's items in order and copies each one into an Item, while also checking that no
// item is ticked.
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // No item in these menus may carry a tick; if one does, its text is printed so the failure
        // names it.
        EXPECT_FALSE(item.isTicked) << item.text;
        if (item.isSeparator)
            items.push_back(separator);
        else
            items.push_back({item.itemID, item.text.toStdString(), item.isEnabled});
    }
    return items;
}

// The manager's whole observable state, to show that something changed nothing.
struct Snapshot
{
    // The id of the parameter waiting for a controller; it is empty when nothing waits.
    juce::String learning;
    // One controller per id, in the order of the list passed to snapshotOf, with -1 where a
    // parameter is unbound.
    std::vector<int> controllers;
    bool changed;
    bool operator==(const Snapshot& o) const
    {
        return learning == o.learning && controllers == o.controllers && changed == o.changed;
    }
};

// Two snapshots compare element by element only when they are taken over the same id list, because
// that list fixes the order of controllers.
Snapshot snapshotOf(const mw::MidiLearnManager& m, const std::vector<juce::String>& ids)
{
    Snapshot s{m.getLearningParameterId(), {}, m.hasUnsavedChanges()};
    for (const auto& id : ids)
        s.controllers.push_back(m.getControllerForParameter(id));
    return s;
}

// Starts learning on id and then feeds one controller change with value 0, so the waiting
// parameter takes that controller number. For example, binding 74 makes getControllerForParameter
// return 74. The tree is dereferenced, so it must not be null.
void bind(mw::MidiLearnManager& m, const juce::String& id, int controller,
          juce::AudioProcessorValueTreeState* tree)
{
    m.beginLearning(id);
    m.processControllerChange(controller, 0, *tree);
}

// Presses at (5, 5), which is inside the 40 by 40 knob that the right-button test lays out.
juce::MouseEvent pressOn(juce::Component& c, juce::ModifierKeys::Flags button)
{
    return mw::testing::mouseEventAt(c, {5.0f, 5.0f}, button);
}

// A processor-free parameter tree for the manager to move.
struct Fixture
{
    // processor is declared before tree, so it is already built when the tree's constructor
    // receives it. Swapping the two members would hand the tree a processor that does not exist
    // yet.
    Fixture() : tree(processor, nullptr, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Three float parameters, each from 0 to 1 with a default of 0.5; they must match ids
        // below, which the snapshots read.
        for (const char* id : {"grainMix0", "grainSize0", "bandGain1"})
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID{id, 0}, id, juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
        return layout;
    }

    // Overrides only what AudioProcessor leaves abstract, so the tree has an owner; it does no
    // audio work.
    struct Processor : juce::AudioProcessor
    {
        const juce::String getName() const override { return "test"; }
        void prepareToPlay(double, int) override {}
        void releaseResources() override {}
        void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram(int) override {}
        const juce::String getProgramName(int) override { return {}; }
        void changeProgramName(int, const juce::String&) override {}
        void getStateInformation(juce::MemoryBlock&) override {}
        void setStateInformation(const void*, int) override {}
    } processor;
    juce::AudioProcessorValueTreeState tree;
    mw::MidiLearnManager manager;
    const std::vector<juce::String> ids{"grainMix0", "grainSize0", "bandGain1"};
};
} // namespace

// The static createMenu takes the bound controller (-1 when there is none) and whether this knob
// is waiting.
TEST(MidiMenu, ItemsForEachState)
{
    using L = mw::KnobRightClickListener;
    const std::vector<Item> unbound{
        {2, "Assign MIDI CC", true}, separator, {4, "Clear All MIDI Assignments", true}};
    // With no binding, the menu has no status line (id 1) and no clear item (id 3).
    EXPECT_EQ(itemsOf(L::createMenu(-1, false)), unbound);

    const std::vector<Item> boundTo7{{1, "CC 7 assigned", false},
                                     {2, "Assign MIDI CC", true},
                                     {3, "Clear CC Assignment", true},
                                     separator,
                                     {4, "Clear All MIDI Assignments", true}};
    EXPECT_EQ(itemsOf(L::createMenu(7, false)), boundTo7);
    // Controller 0 counts as a binding; only -1 means unbound here.
    EXPECT_EQ(itemsOf(L::createMenu(0, false))[0], (Item{1, "CC 0 assigned", false}));

    // While the knob waits, only Cancel, whatever it was bound to.
    const std::vector<Item> waiting{{1, "Waiting for CC input...", false}, separator, {5, "Cancel", true}};
    EXPECT_EQ(itemsOf(L::createMenu(-1, true)), waiting);
    // While the knob is waiting, the menu is the same whatever it is bound to.
    EXPECT_EQ(itemsOf(L::createMenu(7, true)), waiting);
}

TEST(MidiMenu, TheMenuReadsTheManagersState)
{
    Fixture f;
    mw::KnobRightClickListener mix("grainMix0", &f.manager), size("grainSize0", &f.manager);
    bind(f.manager, "grainMix0", 74, &f.tree);
    EXPECT_EQ(itemsOf(mix.createMenu())[0], (Item{1, "CC 74 assigned", false}));
    // grainSize0 is unbound, so its menu has three entries: Assign, the separator, and Clear All.
    EXPECT_EQ(itemsOf(size.createMenu()).size(), 3u);

    f.manager.beginLearning("grainSize0");
    EXPECT_EQ(itemsOf(size.createMenu())[0], (Item{1, "Waiting for CC input...", false}));
    // Learning changes only the menu of the knob whose id is being learned.
    EXPECT_EQ(itemsOf(mix.createMenu())[0], (Item{1, "CC 74 assigned", false})); // the others stay normal
}

TEST(MidiMenu, ActionsGoThroughTheManager)
{
    Fixture f;
    mw::KnobRightClickListener mix("grainMix0", &f.manager), size("grainSize0", &f.manager),
        gain("bandGain1", &f.manager);

    // Assign starts waiting; assigning on a second knob moves the wait there.
    mix.handleMenuResult(mw::KnobRightClickListener::assignItem);
    EXPECT_EQ(f.manager.getLearningParameterId(), "grainMix0");
    size.handleMenuResult(mw::KnobRightClickListener::assignItem);
    EXPECT_EQ(f.manager.getLearningParameterId(), "grainSize0");
    // mix stopped waiting and has no binding, so it is back to the three-entry menu.
    EXPECT_EQ(itemsOf(mix.createMenu()).size(), 3u);

    // Cancel ends the wait; the next controller binds nothing.
    size.handleMenuResult(mw::KnobRightClickListener::cancelItem);
    EXPECT_TRUE(f.manager.getLearningParameterId().isEmpty());
    // With nothing waiting, controller 20 at value 64 must bind no parameter.
    f.manager.processControllerChange(20, 64, f.tree);
    EXPECT_EQ(f.manager.getControllerForParameter("grainSize0"), -1);

    // Clear removes only this knob's binding.
    bind(f.manager, "grainMix0", 21, &f.tree);
    bind(f.manager, "grainSize0", 22, &f.tree);
    bind(f.manager, "bandGain1", 23, &f.tree);
    const auto mapFile = juce::File::createTempFile(".xml");
    // Saving clears the unsaved flag, so the true flag checked after the clear below can only come
    // from the clear itself.
    f.manager.saveMappingsTo(mapFile); // written: nothing unsaved
    mapFile.deleteFile();
    ASSERT_FALSE(f.manager.hasUnsavedChanges());
    size.handleMenuResult(mw::KnobRightClickListener::clearItem);
    EXPECT_EQ(f.manager.getControllerForParameter("grainSize0"), -1);
    EXPECT_EQ(f.manager.getControllerForParameter("grainMix0"), 21);
    EXPECT_EQ(f.manager.getControllerForParameter("bandGain1"), 23);
    EXPECT_TRUE(f.manager.hasUnsavedChanges());

    // Clear while waiting also ends the wait.
    mix.handleMenuResult(mw::KnobRightClickListener::assignItem);
    // Clear on a knob that is waiting ends the wait as well as removing its binding.
    mix.handleMenuResult(mw::KnobRightClickListener::clearItem);
    EXPECT_TRUE(f.manager.getLearningParameterId().isEmpty());
    EXPECT_EQ(f.manager.getControllerForParameter("grainMix0"), -1);

    // Clear all, from any knob, removes every binding and any wait.
    size.handleMenuResult(mw::KnobRightClickListener::assignItem);
    // Clear All is sent from gain while size waits, which shows that it works from any knob.
    gain.handleMenuResult(mw::KnobRightClickListener::clearAllItem);
    EXPECT_TRUE(f.manager.getLearningParameterId().isEmpty());
    for (const auto& id : f.ids)
        EXPECT_EQ(f.manager.getControllerForParameter(id), -1) << id;
}

// A result of 0 is what a dismissed menu reports; statusItem is the disabled status line, and 99
// is no item at all. None of the three may change the snapshot, and that includes the unsaved
// flag.
TEST(MidiMenu, TheStatusLineADismissedMenuAndADeadListenerChangeNothing)
{
    Fixture f;
    bind(f.manager, "grainMix0", 30, &f.tree);
    // The wait is on a different knob from the listener's, so a result wrongly handled by mix
    // would show up in the snapshot.
    f.manager.beginLearning("grainSize0");
    const auto before = snapshotOf(f.manager, f.ids);

    auto listener = std::make_unique<mw::KnobRightClickListener>("grainMix0", &f.manager);
    for (int id : {0, (int) mw::KnobRightClickListener::statusItem, 99})
        listener->handleMenuResult(id);
    EXPECT_EQ(snapshotOf(f.manager, f.ids), before);

    // A menu still open when its editor closes: choosing an item afterwards reaches nothing.
    auto callback = listener->createMenuCallback();
    listener.reset();
    callback(mw::KnobRightClickListener::clearAllItem);
    EXPECT_EQ(snapshotOf(f.manager, f.ids), before);
}

TEST(MidiMenu, OnlyTheRightButtonOpensTheMenu)
{
    Fixture f;
    mw::KnobRightClickListener listener("grainMix0", &f.manager);
    juce::Slider knob;
    knob.setBounds(0, 0, 40, 40);
    knob.addMouseListener(&listener, false);

    // dismissAllActiveMenus reports whether any menu was open, so any menu left open elsewhere is
    // closed first and the next check sees only this press.
    juce::PopupMenu::dismissAllActiveMenus();
    listener.mouseDown(pressOn(knob, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());

    // The skip sits after the left-button check, so that part still runs without a display.
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the menu
    listener.mouseDown(pressOn(knob, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    // The dismissed menu's result arrives as a message; it is dispatched here so that its effect,
    // which should be none, is in place before the check.
    mw::testing::dispatchPendingMessages();                    // the dismissed menu's answer
    EXPECT_TRUE(f.manager.getLearningParameterId().isEmpty()); // dismissed: nothing chosen
    // The listener is detached from the knob before the test's locals are destroyed.
    knob.removeMouseListener(&listener);
}
