#include "editor/EditorContent.h"

#include "BinaryData.h"
#include "core/Identity.h"
#include "core/PluginProcessor.h"
#include "editor/widgets/SliderText.h"
#include "editor/widgets/Theme.h"
#include "io/UserFolders.h"
#include "presets/PresetLibrary.h"

namespace mw
{
namespace
{

const juce::Identifier kSectionKeys[] = {kSectionFlagKeys[0], kSectionFlagKeys[1], kSectionFlagKeys[2],
                                         kSectionFlagKeys[3]};

bool readFlag(const MottlewispAudioProcessor& processor, const juce::Identifier& key)
{
    return (int) processor.getUiProperty(key, 1) != 0;
}
} // namespace

MottlewispEditorContent::MottlewispEditorContent(MottlewispAudioProcessor& p)
    : processor(p),
      parameters(p.parameters),
      presetsFolder(io::presetsFolderIn(io::userDocumentsFolder()))
{
    // The preset library lives here; without a documents folder there is none.
    if (presetsFolder.getFullPathName().isNotEmpty())
        presetsFolder.createDirectory();

    setOpaque(true);
    setLookAndFeel(&lookAndFeel);

    bpmLabel.setColour(juce::Label::textColourId, theme::tempoText);
    bpmLabel.setJustificationType(juce::Justification::centred);
    bpmLabel.setText("-- BPM", juce::dontSendNotification);
    bpmLabel.setComponentID("num");
    addAndMakeVisible(bpmLabel);

    logo = juce::Drawable::createFromImageData(BinaryData::quiven_logo_svg,
                                               (size_t) BinaryData::quiven_logo_svgSize);
    if (logo != nullptr)
        logo->replaceColour(theme::logoInk, theme::logoTint);

    presetBox.setColour(juce::ComboBox::backgroundColourId, theme::field);
    presetBox.setColour(juce::ComboBox::textColourId, theme::brightText);
    presetBox.setColour(juce::ComboBox::outlineColourId, theme::outline);
    presetBox.setTextWhenNothingSelected("-- no preset --");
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
    deleteButton.setColour(juce::TextButton::textColourOffId, theme::deleteText);
    deleteButton.onClick = [this] { openDeleteDialog(); };
    addAndMakeVisible(deleteButton);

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
    undoButton.onClick = [this] { processor.undo(); };
    redoButton.onClick = [this] { processor.redo(); };

    addMouseListener(&helpListener, true);
    addMouseListener(&undoGestureListener, true);
    addAndMakeVisible(helpOverlay);

    refreshPresetList();

    setUpMasterControl(inSlider, inCaption, "IN", "dryIn", inAttachment);
    setUpMasterControl(outSlider, outCaption, "OUT", "masterOut", outAttachment);
    setUpMasterControl(mixSlider, mixCaption, "MIX", "masterMix", mixAttachment);

    limitButton.setClickingTogglesState(true);
    limitButton.setColour(juce::TextButton::buttonColourId, theme::button);
    limitButton.setColour(juce::TextButton::buttonOnColourId, theme::toggleOn);
    limitButton.setColour(juce::TextButton::textColourOffId, theme::brightText);
    limitButton.setColour(juce::TextButton::textColourOnId, theme::black);
    addAndMakeVisible(limitButton);
    limitAttachment = std::make_unique<ButtonAttachment>(parameters, "limiterOn", limitButton);

    spectrum = std::make_unique<SpectrumAnalyzer>(processor, parameters);
    addAndMakeVisible(*spectrum);

    for (int band = 0; band < kNumBands; ++band)
    {
        strips[(size_t) band] = std::make_unique<BandStrip>(band, &processor.midiLearn, parameters);
        addAndMakeVisible(*strips[(size_t) band]);
    }

    spectrumExpanded = readFlag(processor, kSectionKeys[0]);
    bandsExpanded = readFlag(processor, kSectionKeys[1]);
    gateExpanded = readFlag(processor, kSectionKeys[2]);
    lfoExpanded = readFlag(processor, kSectionKeys[3]);

    setUpSectionToggle(spectrumToggle, {}, spectrumExpanded);
    spectrumToggle.showBar = false;
    setUpSectionToggle(bandsToggle, "--- BANDS ---", bandsExpanded);
    setUpSectionToggle(gateToggle, "--- GATE ---", gateExpanded);
    setUpSectionToggle(lfoToggle, "--- LFO ---", lfoExpanded);

    showSectionsInStrips();

    // Once everything is built, every slider shows its value by the same rule.
    applySliderValueText(*this);
    registerHelpTexts();

    startTimer(33);
    setBounds(getX(), getY(), layout::kDesignWidth, getContentHeight());
}

MottlewispEditorContent::~MottlewispEditorContent()
{
    stopTimer();
    removeMouseListener(&helpListener);
    removeMouseListener(&undoGestureListener);
    setLookAndFeel(nullptr);
}

void MottlewispEditorContent::setUpMasterControl(juce::Slider& slider, juce::Label& caption,
                                                 const juce::String& text, const juce::String& parameterId,
                                                 std::unique_ptr<SliderAttachment>& attachment)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, layout::kMasterTextBoxWidth,
                           layout::kMasterTextBoxHeight);
    slider.setColour(juce::Slider::textBoxTextColourId, theme::brightText);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, theme::field);
    slider.setColour(juce::Slider::textBoxOutlineColourId, theme::transparent);
    addAndMakeVisible(slider);

    caption.setText(text, juce::dontSendNotification);
    caption.setColour(juce::Label::textColourId, theme::dimText);
    caption.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(caption);

    attachment = std::make_unique<SliderAttachment>(parameters, parameterId, slider);
}

void MottlewispEditorContent::setUpSectionToggle(CollapseControl& toggle, const juce::String& text,
                                                 bool& flag)
{
    toggle.text = text;
    toggle.expanded = flag;
    toggle.onClick = [this, &flag] {
        flag = !flag;
        applySectionStates();
    };
    addAndMakeVisible(toggle);
}

int MottlewispEditorContent::getContentHeight() const noexcept
{
    return layout::contentHeight(getSectionFlags());
}

void MottlewispEditorContent::showSectionsInStrips()
{
    for (auto& strip : strips)
    {
        strip->setBandsExpanded(bandsExpanded);
        strip->setGateExpanded(gateExpanded);
        strip->setLfoExpanded(lfoExpanded);
    }
}

void MottlewispEditorContent::applySectionStates()
{
    spectrumToggle.expanded = spectrumExpanded;
    bandsToggle.expanded = bandsExpanded;
    gateToggle.expanded = gateExpanded;
    lfoToggle.expanded = lfoExpanded;
    for (auto* toggle : {&spectrumToggle, &bandsToggle, &gateToggle, &lfoToggle})
        toggle->repaint();
    showSectionsInStrips();

    // Layout never enters the undo history.
    const bool states[] = {spectrumExpanded, bandsExpanded, gateExpanded, lfoExpanded};
    for (int i = 0; i < 4; ++i)
        processor.setUiProperty(kSectionKeys[i], states[i] ? 1 : 0);
    if (auto* settings = processor.uiSettings.settingsFile.get())
        for (int i = 0; i < 4; ++i)
            settings->setValue(kSectionKeys[i].toString(), states[i] ? 1 : 0);

    const int h = getContentHeight();
    if (h == getHeight())
        resized();
    else
        setBounds(getX(), getY(), getWidth(), h);
    repaint();
}

void MottlewispEditorContent::resized()
{
    const auto l = layout::layoutContent(getWidth(), getHeight(), getSectionFlags());

    const auto& header = l.header;
    presetBox.setBounds(header.presetBox);
    saveButton.setBounds(header.save);
    deleteButton.setBounds(header.del);
    bpmLabel.setBounds(header.bpm);
    helpButton.setBounds(header.help);
    resetButton.setBounds(header.reset);
    undoButton.setBounds(header.undo);
    redoButton.setBounds(header.redo);

    const auto& master = l.masterRow;
    inCaption.setBounds(master.inCaption);
    inSlider.setBounds(master.inSlider);
    mixCaption.setBounds(master.mixCaption);
    mixSlider.setBounds(master.mixSlider);
    outCaption.setBounds(master.outCaption);
    outSlider.setBounds(master.outSlider);
    limitButton.setBounds(master.limit);

    const auto& sections = l.sections;
    spectrum->setBounds(sections.spectrum);
    for (size_t band = 0; band < strips.size(); ++band)
        strips[band]->setBounds(sections.strips[band]);

    spectrumToggle.setBounds(sections.spectrumToggle);
    bandsToggle.setBounds(sections.bandsToggle);
    gateToggle.setBounds(sections.gateToggle);
    lfoToggle.setBounds(sections.lfoToggle);

    helpOverlay.setBounds(getLocalBounds());
    helpOverlay.toFront(false);

    if (onLayoutChanged)
        onLayoutChanged();
}

void MottlewispEditorContent::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll(theme::background);

    g.setColour(theme::grid);
    for (int x = 0; x < W; x += layout::kGridSpacing)
        g.fillRect(x, 0, 1, H);
    for (int y = 0; y < H; y += layout::kGridSpacing)
        g.fillRect(0, y, W, 1);

    const auto l = layout::layoutContent(W, H, getSectionFlags());
    g.setColour(theme::field);
    g.fillRect(l.header.bar);
    g.fillRect(l.masterRow.bar);

    paintTitle(g, l.header);

    if (logo != nullptr)
        logo->drawWithin(g, l.header.logo, juce::RectanglePlacement::centred, 1.0f);
}

void MottlewispEditorContent::paintTitle(juce::Graphics& g, const layout::HeaderLayout& header)
{
    // The product name in capitals, the initial of its second part in the accent.
    const auto font = theme::titleFont();
    g.setFont(font);
    const float barHeight = (float) header.bar.getHeight();
    float x = header.titleLeft;
    const std::pair<const char*, juce::Colour> runs[] = {
        {"MOTTLE", theme::titleText}, {"W", theme::highlight}, {"ISP", theme::titleText}};
    for (const auto& [text, colour] : runs)
    {
        const float w = font.getStringWidthFloat(text);
        g.setColour(colour);
        g.drawText(text, juce::Rectangle<float>(x, 0.0f, w + 2.0f, barHeight),
                   juce::Justification::centredLeft, false);
        x += w;
    }

    const float baseline = (barHeight - font.getHeight()) / 2.0f + font.getAscent();
    juce::GlyphArrangement version;
    version.addLineOfText(lookAndFeel.getUIFont(14.0f), juce::String("v") + kVersionString, x + 6.0f,
                          baseline);
    g.setColour(theme::dimText);
    version.draw(g);
}

void MottlewispEditorContent::timerCallback()
{
    bpmLabel.setText(juce::String(processor.hostBpm.load(std::memory_order_relaxed), 1) + " BPM",
                     juce::dontSendNotification);

    for (auto& strip : strips)
    {
        strip->refreshMidiIndicators();
        strip->refreshParameterViews();
    }
    for (auto* attachment : {inAttachment.get(), mixAttachment.get(), outAttachment.get()})
        attachment->refresh();
    limitAttachment->refresh();

    // A change still waiting for the parameter tree's own timer is a step to undo already.
    processor.recordPendingChanges();
    undoButton.setEnabled(processor.canUndo());
    redoButton.setEnabled(processor.canRedo());

    processor.midiLearn.syncWithMapFile();
}
} // namespace mw
