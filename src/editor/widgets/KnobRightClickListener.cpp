#include "editor/widgets/KnobRightClickListener.h"

#include "midi/MidiLearnManager.h"

namespace mw
{
KnobRightClickListener::KnobRightClickListener(juce::String id, MidiLearnManager* m)
    : parameterId(std::move(id)),
      manager(m)
{
}

KnobRightClickListener::~KnobRightClickListener() = default;

void KnobRightClickListener::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu() || manager == nullptr)
        return;

    // Attached to the knob, the menu closes by itself when the knob goes with its editor; it
    // opens at the pointer and takes the knob's scale.
    auto options = juce::PopupMenu::Options();
    if (e.eventComponent != nullptr)
        options = options.withTargetComponent(e.eventComponent);
    createMenu().showMenuAsync(options.withMousePosition(), createMenuCallback());
}

juce::PopupMenu KnobRightClickListener::createMenu() const
{
    if (manager == nullptr)
        return {};
    // Two separate reads: a binding that completes in between shows on the next right-click.
    const int controller = manager->getControllerForParameter(parameterId);
    const bool waiting = manager->getLearningParameterId() == parameterId;
    return createMenu(controller, waiting);
}

juce::PopupMenu KnobRightClickListener::createMenu(int controller, bool waiting)
{
    juce::PopupMenu menu;
    if (waiting)
    {
        menu.addItem(statusItem, "Waiting for CC input...", false);
        menu.addSeparator();
        menu.addItem(cancelItem, "Cancel");
        return menu;
    }

    if (controller >= 0)
        menu.addItem(statusItem, "CC " + juce::String(controller) + " assigned", false);
    menu.addItem(assignItem, "Assign MIDI CC");
    if (controller >= 0)
        menu.addItem(clearItem, "Clear CC Assignment");
    menu.addSeparator();
    menu.addItem(clearAllItem, "Clear All MIDI Assignments");
    return menu;
}

void KnobRightClickListener::handleMenuResult(int itemId)
{
    if (manager == nullptr)
        return;

    // The knob shows the outcome at the next indicator refresh, not here.
    switch (itemId)
    {
        case assignItem: manager->beginLearning(parameterId); break;
        case clearItem: manager->clearMapping(parameterId); break;
        case clearAllItem: manager->clearAllMappings(); break;
        case cancelItem: manager->cancelLearning(); break;
        default: break; // the status line, or a dismissed menu
    }
}

std::function<void(int)> KnobRightClickListener::createMenuCallback()
{
    return [safe = juce::WeakReference<KnobRightClickListener>(this)](int itemId) {
        if (auto* listener = safe.get())
            listener->handleMenuResult(itemId);
    };
}
} // namespace mw
