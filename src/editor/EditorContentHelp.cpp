// Hover help: the "?" button, the texts of every control, and the box that follows the pointer.
#include "editor/EditorContent.h"
#include "editor/HelpTexts.h"
#include "editor/widgets/Theme.h"

#include <cmath>

namespace mw
{
void MottlewispEditorContent::HelpMouseListener::mouseMove(const juce::MouseEvent& e)
{
    content.updateHover(e.eventComponent, content.getLocalPoint(e.eventComponent, e.position).toInt());
}

void MottlewispEditorContent::HelpMouseListener::mouseEnter(const juce::MouseEvent& e)
{
    mouseMove(e);
}

void MottlewispEditorContent::HelpMouseListener::mouseExit(const juce::MouseEvent&)
{
    content.updateHover(nullptr, {});
}

void MottlewispEditorContent::registerHelp(juce::Component* component, const juce::String& text)
{
    if (component != nullptr)
        helpTexts[component] = text;
}

juce::String MottlewispEditorContent::getRegisteredHelp(juce::Component* component) const
{
    const auto it = helpTexts.find(component);
    return it != helpTexts.end() ? it->second : juce::String();
}

void MottlewispEditorContent::setHelpActive(bool shouldBeActive)
{
    // Off hides the box at once; on shows nothing until the pointer moves.
    helpActive = shouldBeActive;
    helpText.clear();
    helpBox = {};
    helpOverlay.setHelpBox({}, nullptr);
}

void MottlewispEditorContent::updateHover(juce::Component* hovered, juce::Point<int> p)
{
    if (!helpActive)
        return;

    const int W = getWidth(), H = getHeight();
    juce::String text;
    if (hovered == this)
    {
        // The title and the logo are drawn, not components: found by where the pointer is.
        if (p.y >= 0 && p.y < 44 && p.x >= 0 && p.x < 180)
            text = help::kTitle;
        else if (p.y >= 0 && p.y < 44 && p.x >= W - 90 && p.x < W - 10)
            text = help::kLogo;
    }
    else
    {
        // A control's inner parts (a knob's text box, a combo box's label) speak for it.
        for (auto* c = hovered; c != nullptr && c != this; c = c->getParentComponent())
            if (const auto it = helpTexts.find(c); it != helpTexts.end())
            {
                text = it->second;
                break;
            }
    }

    const auto oldBox = helpBox;
    if (text.isNotEmpty())
    {
        // Laid out again only when the text changes; moving within a control moves the box.
        if (text != helpText)
        {
            juce::AttributedString attributed;
            attributed.append(text, theme::helpFont(), theme::brightText);
            attributed.setJustification(juce::Justification::topLeft);
            attributed.setWordWrap(juce::AttributedString::byWord);
            helpLayout.createLayout(attributed, 280.0f);
        }
        const int w = (int) std::ceil(helpLayout.getWidth() + 18.0f);
        const int h = (int) std::ceil(helpLayout.getHeight() + 18.0f);
        int x = p.x + 16, y = p.y + 20;
        if (x + w > W - 4)
            x = p.x - w - 16; // to the left of the pointer near the right edge
        if (y + h > H - 4)
            y = p.y - h - 20; // above it near the bottom
        helpBox = {juce::jmax(4, x), juce::jmax(4, y), w, h};
    }
    else
    {
        helpBox = {};
    }

    if (text != helpText || helpBox != oldBox)
    {
        helpText = text;
        const bool showing = helpBox.getWidth() >= 1 && helpBox.getHeight() >= 1;
        helpOverlay.setHelpBox(helpBox, showing ? &helpLayout : nullptr);
    }
}

void MottlewispEditorContent::registerHelpTexts()
{
    namespace help = help;
    const std::pair<juce::Component*, const char*> header[] = {{&presetBox, help::kPresetBox},
                                                               {&saveButton, help::kSave},
                                                               {&deleteButton, help::kDelete},
                                                               {&resetButton, help::kReset},
                                                               {&helpButton, help::kHelpButton},
                                                               {&undoButton, help::kUndo},
                                                               {&redoButton, help::kRedo},
                                                               {&bpmLabel, help::kTempo},
                                                               {&inSlider, help::kIn},
                                                               {&outSlider, help::kOut},
                                                               {&mixSlider, help::kMix},
                                                               {&limitButton, help::kLimit},
                                                               {&spectrumToggle, help::kSpectrumToggle},
                                                               {&bandsToggle, help::kBandsHeader},
                                                               {&gateToggle, help::kGateHeader},
                                                               {&lfoToggle, help::kLfoHeader}};
    for (const auto& [component, text] : header)
        registerHelp(component, text);
    if (spectrum != nullptr)
        registerHelp(spectrum.get(), help::kSpectrum);

    for (auto& strip : strips)
        for (const auto& [component, text] : strip->getHelpTexts())
            registerHelp(component, text);
}
} // namespace mw
