#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mw
{
// The hover-help box, drawn over the whole editor content. It never takes a click: the
// controls under it work as if it were not there.
class HelpTooltipOverlay : public juce::Component
{
public:
    HelpTooltipOverlay();
    ~HelpTooltipOverlay() override;

    // Shows the laid-out text in the box (nothing for an empty box or no layout); repaints only
    // the old and the new box.
    void setHelpBox(juce::Rectangle<int> box, const juce::TextLayout* layout);

    juce::Rectangle<int> getHelpBox() const noexcept { return helpBox; }
    bool isShowingBox() const noexcept
    {
        return textLayout != nullptr && helpBox.getWidth() >= 1 && helpBox.getHeight() >= 1;
    }

    void paint(juce::Graphics&) override;

private:
    juce::Rectangle<int> helpBox;
    const juce::TextLayout* textLayout = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HelpTooltipOverlay)
};
} // namespace mw
