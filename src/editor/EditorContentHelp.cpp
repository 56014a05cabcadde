// Hover help: the "?" button, the texts of every control, and the box that follows the pointer.
#include "editor/EditorContent.h"
#include "editor/HelpTexts.h"
#include "editor/widgets/Theme.h"

namespace mw
{
// The listener is attached to the content and all its children, so eventComponent may be any
// child. Its position is converted into content coordinates.
void MottlewispEditorContent::HelpMouseListener::mouseMove(const juce::MouseEvent& e)
{
    content.updateHover(e.eventComponent, content.getLocalPoint(e.eventComponent, e.position).toInt());
}

// Entering is treated as a move, so help appears without waiting for the pointer to move again.
void MottlewispEditorContent::HelpMouseListener::mouseEnter(const juce::MouseEvent& e)
{
    mouseMove(e);
}

void MottlewispEditorContent::HelpMouseListener::mouseExit(const juce::MouseEvent&)
{
    // Leaving any component clears the box. A mouseEnter on the next component follows and shows
    // that component's text.
    content.updateHover(nullptr, {});
}

void MottlewispEditorContent::registerHelp(juce::Component* component, const juce::String& text)
{
    // A null component is ignored. Registering the same component again replaces its text.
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
    // Clearing helpText ensures the next hover lays its text out afresh.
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
    // The pointer is on the content itself, not on any child. After an exit, hovered is null, so
    // neither branch finds text and the box is cleared.
    if (hovered == this)
    {
        // The title and the logo are drawn, not components: found by where the pointer is.
        const auto header = layout::layoutHeader(W);
        if (header.titleArea.contains(p))
            text = help::kTitle;
        else if (header.logoArea.contains(p))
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
            // Wrapped to the fixed help width. The box's size then comes from this layout.
            helpLayout.createLayout(attributed, layout::kHelpTextWidth);
        }
        // helpBoxAt places the box from the pointer, the laid-out size and the content's size.
        helpBox = layout::helpBoxAt(p, helpLayout.getWidth(), helpLayout.getHeight(), W, H);
    }
    else
    {
        helpBox = {};
    }

    // The overlay changes only when the text or the box changed, so repeated moves inside one box
    // do nothing.
    if (text != helpText || helpBox != oldBox)
    {
        helpText = text;
        // An empty box hands the overlay no layout, which hides it.
        const bool showing = helpBox.getWidth() >= 1 && helpBox.getHeight() >= 1;
        helpOverlay.setHelpBox(helpBox, showing ? &helpLayout : nullptr);
    }
}

// This must run after the header, the master row and the sections are built, because it reads
// masterControls, spectrum and strips. The constructor calls it last.
void MottlewispEditorContent::registerHelpTexts()
{
    const std::pair<juce::Component*, const char*> header[] = {{&presetBox, help::kPresetBox},
                                                               {&saveButton, help::kSave},
                                                               {&deleteButton, help::kDelete},
                                                               {&resetButton, help::kReset},
                                                               {&helpButton, help::kHelpButton},
                                                               {&undoButton, help::kUndo},
                                                               {&redoButton, help::kRedo},
                                                               {&bpmLabel, help::kTempo},
                                                               {&spectrumToggle, help::kSpectrumToggle},
                                                               {&bandsToggle, help::kBandsHeader},
                                                               {&gateToggle, help::kGateHeader},
                                                               {&lfoToggle, help::kLfoHeader}};
    for (const auto& [component, text] : header)
        registerHelp(component, text);
    for (const auto& control : masterControls)
        registerHelp(&control.component(), globalParameterTable()[(size_t) control.parameter].help);
    // The spectrum may be null, so it is only registered when it exists.
    if (spectrum != nullptr)
        registerHelp(spectrum.get(), help::kSpectrum);

    for (auto& strip : strips)
        for (const auto& [component, text] : strip->getHelpTexts())
            registerHelp(component, text);
}
} // namespace mw
