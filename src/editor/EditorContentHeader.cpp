// The header bar: the title and the logo drawn at its ends, and between them the preset library's
// controls, the tempo, help, reset, undo and redo.
#include "BinaryData.h"
#include "core/Identity.h"
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "editor/widgets/Theme.h"

namespace mw
{
void MottlewispEditorContent::buildHeaderBar()
{
    bpmLabel.setColour(juce::Label::textColourId, theme::tempoText);
    bpmLabel.setJustificationType(juce::Justification::centred);
    // This placeholder shows until the first timer tick writes the host's tempo.
    bpmLabel.setText("-- BPM", juce::dontSendNotification);
    bpmLabel.setComponentID("num");
    addAndMakeVisible(bpmLabel);

    // The logo is decoded from embedded SVG data and may be null. hasLogo and paintHeaderBar both
    // check before using it.
    logo = juce::Drawable::createFromImageData(BinaryData::quiven_logo_svg,
                                               (size_t) BinaryData::quiven_logo_svgSize);
    // Every use of the logo ink in the drawing is recoloured to the tint once, here, rather than
    // on each paint.
    if (logo != nullptr)
        logo->replaceColour(theme::logoInk, theme::logoTint);

    presetBox.setColour(juce::ComboBox::backgroundColourId, theme::field);
    presetBox.setColour(juce::ComboBox::textColourId, theme::brightText);
    presetBox.setColour(juce::ComboBox::outlineColourId, theme::outline);
    presetBox.setTextWhenNothingSelected("-- no preset --");
    // Any selection change that sends a notification loads that preset.
    presetBox.onChange = [this] { loadChosenPreset(); };
    addAndMakeVisible(presetBox);

    for (auto* button : {&saveButton, &resetButton})
    {
        button->setColour(juce::TextButton::buttonColourId, theme::button);
        button->setColour(juce::TextButton::textColourOffId, theme::brightText);
    }
    saveButton.setButtonText("SAVE");
    saveButton.onClick = [this] { openSaveDialog(); };
    addAndMakeVisible(saveButton);
    resetButton.setButtonText("RESET");
    resetButton.onClick = [this] { resetParameters(); };
    addAndMakeVisible(resetButton);

    deleteButton.setButtonText("DEL");
    deleteButton.setColour(juce::TextButton::buttonColourId, theme::button);
    // DEL shares the button colour but gets its own text colour, set apart from SAVE and RESET.
    deleteButton.setColour(juce::TextButton::textColourOffId, theme::deleteText);
    deleteButton.onClick = [this] { openDeleteDialog(); };
    addAndMakeVisible(deleteButton);

    // Clicking flips the toggle state before onClick runs, so setHelpActive receives the new
    // state.
    helpButton.setClickingTogglesState(true);
    helpButton.setColour(juce::TextButton::buttonColourId, theme::button);
    helpButton.setColour(juce::TextButton::textColourOffId, theme::brightText);
    helpButton.setColour(juce::TextButton::buttonOnColourId, theme::toggleOn);
    helpButton.onClick = [this] { setHelpActive(helpButton.getToggleState()); };
    addAndMakeVisible(helpButton);

    for (auto* button : {&undoButton, &redoButton})
    {
        button->setColour(juce::TextButton::buttonColourId, theme::button);
        button->setColour(juce::TextButton::textColourOffId, theme::brightText);
        addAndMakeVisible(*button);
    }
    // The arrows act on the processor directly. Whether each one is enabled is set again on every
    // timer tick from canUndo and canRedo.
    undoButton.onClick = [this] { processor.undo(); };
    redoButton.onClick = [this] { processor.redo(); };
}

// Only the components are placed here. The title and the logo are painted into the bar, not
// components.
void MottlewispEditorContent::layOutHeaderBar(const layout::HeaderLayout& header)
{
    presetBox.setBounds(header.presetBox);
    saveButton.setBounds(header.save);
    deleteButton.setBounds(header.del);
    bpmLabel.setBounds(header.bpm);
    helpButton.setBounds(header.help);
    resetButton.setBounds(header.reset);
    undoButton.setBounds(header.undo);
    redoButton.setBounds(header.redo);
}

void MottlewispEditorContent::paintHeaderBar(juce::Graphics& g, const layout::HeaderLayout& header)
{
    g.setColour(theme::field);
    // The bar is filled first, so the title and logo are drawn over it.
    g.fillRect(header.bar);

    paintTitle(g, header);

    if (logo != nullptr)
        logo->drawWithin(g, header.logo, juce::RectanglePlacement::centred, 1.0f);
}

void MottlewispEditorContent::paintTitle(juce::Graphics& g, const layout::HeaderLayout& header)
{
    // The product name in capitals, the initial of its second part in the accent.
    const auto font = theme::titleFont();
    g.setFont(font);
    const float barHeight = (float) header.bar.getHeight();
    float x = header.titleLeft;
    // The runs are drawn left to right, with x advanced by each run's measured width, so the
    // accent letter sits flush between the other two.
    const std::pair<const char*, juce::Colour> runs[] = {
        {"MOTTLE", theme::titleText}, {"W", theme::highlight}, {"ISP", theme::titleText}};
    for (const auto& [text, colour] : runs)
    {
        const float w = font.getStringWidthFloat(text);
        g.setColour(colour);
        // The 2 pixels of slack keep rounding from cutting off the run's last glyph, since
        // drawText drops glyphs that do not fit.
        g.drawText(text, juce::Rectangle<float>(x, 0.0f, w + 2.0f, barHeight),
                   juce::Justification::centredLeft, false);
        x += w;
    }

    // This baseline matches the title's vertical centring, so the version sits on the same line.
    // For a 40-pixel bar and a font 20 high with ascent 16, it is 10 + 16 = 26.
    const float baseline = (barHeight - font.getHeight()) / 2.0f + font.getAscent();
    juce::GlyphArrangement version;
    // The version follows 6 pixels after the title's end, in the smaller UI font.
    version.addLineOfText(lookAndFeel.getUIFont(14.0f), juce::String("v") + kVersionString, x + 6.0f,
                          baseline);
    g.setColour(theme::dimText);
    version.draw(g);
}
} // namespace mw
