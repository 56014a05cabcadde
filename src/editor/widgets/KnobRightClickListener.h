#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mw
{
class MidiLearnManager;

// The right-click menu of a knob that MIDI controllers can drive: shows the knob's controller,
// starts or cancels learning one, clears the knob's binding or every binding. All binding state
// lives in the MIDI learn manager; the listener only knows its knob's parameter ID.
class KnobRightClickListener : public juce::MouseListener
{
public:
    enum ItemId
    {
        statusItem = 1, // "CC n assigned" or "Waiting for CC input...", never enabled
        assignItem = 2,
        clearItem = 3,
        clearAllItem = 4,
        cancelItem = 5
    };

    KnobRightClickListener(juce::String parameterId, MidiLearnManager* manager);
    ~KnobRightClickListener() override;

    // Right button only; left clicks go to the knob as usual.
    void mouseDown(const juce::MouseEvent&) override;

    // The menu for the manager's current state: its controller for this knob, and whether the
    // manager waits for a controller for this knob.
    juce::PopupMenu createMenu() const;
    static juce::PopupMenu createMenu(int controller, bool waiting);

    // What the chosen item does (0 when the menu was dismissed).
    void handleMenuResult(int itemId);

    // The callback the shown menu calls: it does nothing once this listener is gone, so a menu
    // that outlives its editor cannot reach a destroyed strip.
    std::function<void(int)> createMenuCallback();

    const juce::String& getParameterId() const noexcept { return parameterId; }

private:
    const juce::String parameterId;
    MidiLearnManager* const manager;

    JUCE_DECLARE_WEAK_REFERENCEABLE(KnobRightClickListener)
    JUCE_DECLARE_NON_COPYABLE(KnobRightClickListener)
};
} // namespace mw
