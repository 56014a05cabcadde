/*
 * Draws hover help as a rounded box over the content. setHelpBox stores the box and a pointer to a
 * text layout it does not own, so the caller must keep that layout alive while it is shown. It
 * then repaints the union of the old and new boxes. paint fills the box, outlines it and draws the
 * text inside the padding, but only while the layout is set and the box is at least one pixel each
 * way.
 */
#include "editor/HelpTooltipOverlay.h"

#include "editor/EditorLayout.h"
#include "editor/widgets/Theme.h"

namespace mw
{
HelpTooltipOverlay::HelpTooltipOverlay()
{
    // Neither the overlay nor any child of it takes mouse clicks.
    setInterceptsMouseClicks(false, false);
}

HelpTooltipOverlay::~HelpTooltipOverlay() = default;

void HelpTooltipOverlay::setHelpBox(juce::Rectangle<int> box, const juce::TextLayout* newLayout)
{
    const auto old = helpBox;
    helpBox = box;
    textLayout = newLayout;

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
    // The outline is inset by half a pixel and shrunk by one, so the one-pixel stroke stays inside
    // the box.
    g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax(0.0f, box.getWidth() - 1.0f),
                           juce::jmax(0.0f, box.getHeight() - 1.0f), 4.0f, 1.0f);
    const float padding = (float) layout::kHelpPadding;
    textLayout->draw(g, juce::Rectangle<float>(box.getX() + padding, box.getY() + padding,
                                               juce::jmax(0.0f, box.getWidth() - padding),
                                               juce::jmax(0.0f, box.getHeight() - padding)));
}
} // namespace mw
