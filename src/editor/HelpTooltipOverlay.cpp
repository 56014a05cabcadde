#include "editor/HelpTooltipOverlay.h"

#include "editor/widgets/Theme.h"

namespace mw
{
HelpTooltipOverlay::HelpTooltipOverlay()
{
    setInterceptsMouseClicks(false, false);
}

HelpTooltipOverlay::~HelpTooltipOverlay() = default;

void HelpTooltipOverlay::setHelpBox(juce::Rectangle<int> box, const juce::TextLayout* newLayout)
{
    const auto old = helpBox;
    helpBox = box;
    layout = newLayout;

    // Where the box was and where it is now (either may be empty).
    const auto dirty = old.getUnion(box);
    if (!dirty.isEmpty())
        repaint(dirty.expanded(2));
}

void HelpTooltipOverlay::paint(juce::Graphics& g)
{
    if (!isShowingBox())
        return;

    const auto box = helpBox.toFloat();
    g.setColour(theme::helpBackground);
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(theme::helpOutline);
    g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax(0.0f, box.getWidth() - 1.0f),
                           juce::jmax(0.0f, box.getHeight() - 1.0f), 4.0f, 1.0f);
    layout->draw(g, juce::Rectangle<float>(box.getX() + 9.0f, box.getY() + 9.0f,
                                           juce::jmax(0.0f, box.getWidth() - 9.0f),
                                           juce::jmax(0.0f, box.getHeight() - 9.0f)));
}
} // namespace mw
