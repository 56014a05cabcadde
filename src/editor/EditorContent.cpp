#include "editor/EditorContent.h"

#include "BinaryData.h"
#include "core/Identity.h"
#include "core/PluginProcessor.h"
#include "core/UserFolders.h"

namespace
{
const juce::Colour kBackground{0xFF080808};
const juce::Colour kGrid{0xFF1E1E1E};
const juce::Colour kBand{0xFF141414};
const juce::Colour kBrightText{0xFFF7F7F7};
const juce::Colour kDimText{0xFFB4B4B4};
const juce::Colour kAccent{0xFFFFD42A};
const juce::Colour kButton{0xFF1E1E1E};
const juce::Colour kToggleOn{0xD9FFD42A};
const juce::Colour kTempo{0xFF2AFF9B};
const juce::Colour kLogoTint{0xFFA6A6A6};

const juce::Identifier kSectionKeys[] = {"uiSpectrumExpanded", "uiBandsExpanded", "uiGateExpanded", "uiLfoExpanded"};

juce::Font titleFont()
{
    return juce::Font("Verdana", 20.0f, juce::Font::plain);
}

bool readFlag(const juce::ValueTree& state, const juce::Identifier& key)
{
    return (int) state.getProperty(key, 1) != 0;
}
} // namespace

MottlewispEditorContent::MottlewispEditorContent(MottlewispAudioProcessor& p)
    : processor(p), parameters(p.parameters), presetsFolder(mw::presetsFolderIn(mw::userDocumentsFolder()))
{
    // The preset library lives here; without a documents folder there is none.
    if (presetsFolder.getFullPathName().isNotEmpty())
        presetsFolder.createDirectory();

    setOpaque(true);
    setLookAndFeel(&lookAndFeel);

    bpmLabel.setColour(juce::Label::textColourId, kTempo);
    bpmLabel.setJustificationType(juce::Justification::centred);
    bpmLabel.setText("-- BPM", juce::dontSendNotification);
    bpmLabel.setComponentID("num");
    addAndMakeVisible(bpmLabel);

    logo = juce::Drawable::createFromImageData(BinaryData::quiven_logo_svg, (size_t) BinaryData::quiven_logo_svgSize);
    if (logo != nullptr)
        logo->replaceColour(juce::Colours::white, kLogoTint);

    presetBox.setColour(juce::ComboBox::backgroundColourId, kBand);
    presetBox.setColour(juce::ComboBox::textColourId, kBrightText);
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xFF444444));
    presetBox.setTextWhenNothingSelected("-- no preset --");
    addAndMakeVisible(presetBox);

    for (auto* button : {&saveButton, &resetButton})
    {
        button->setColour(juce::TextButton::buttonColourId, kButton);
        button->setColour(juce::TextButton::textColourOffId, kBrightText);
    }
    saveButton.setButtonText("SAVE");
    addAndMakeVisible(saveButton);
    resetButton.setButtonText("RESET");
    addAndMakeVisible(resetButton);

    deleteButton.setButtonText("DEL");
    deleteButton.setColour(juce::TextButton::buttonColourId, kButton);
    deleteButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFFFF4444));
    addAndMakeVisible(deleteButton);

    helpButton.setClickingTogglesState(true);
    helpButton.setColour(juce::TextButton::buttonColourId, kButton);
    helpButton.setColour(juce::TextButton::textColourOffId, kBrightText);
    helpButton.setColour(juce::TextButton::buttonOnColourId, kToggleOn);
    addAndMakeVisible(helpButton);

    for (auto* button : {&undoButton, &redoButton})
    {
        button->setColour(juce::TextButton::buttonColourId, kButton);
        button->setColour(juce::TextButton::textColourOffId, kBrightText);
        addAndMakeVisible(*button);
    }
    undoButton.onClick = [this] { processor.undoManager.undo(); };
    redoButton.onClick = [this] { processor.undoManager.redo(); };

    setUpMasterControl(inSlider, inCaption, "IN", "dryIn", inAttachment);
    setUpMasterControl(outSlider, outCaption, "OUT", "masterOut", outAttachment);
    setUpMasterControl(mixSlider, mixCaption, "MIX", "masterMix", mixAttachment);

    limitButton.setClickingTogglesState(true);
    limitButton.setColour(juce::TextButton::buttonColourId, kButton);
    limitButton.setColour(juce::TextButton::buttonOnColourId, kToggleOn);
    limitButton.setColour(juce::TextButton::textColourOffId, kBrightText);
    limitButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xFF000000));
    addAndMakeVisible(limitButton);
    limitAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(parameters, "limiterOn",
                                                                                            limitButton);

    // The spectrum display and the four band strips take their places in the layout below.

    const auto& state = parameters.state;
    spectrumExpanded = readFlag(state, kSectionKeys[0]);
    bandsExpanded = readFlag(state, kSectionKeys[1]);
    gateExpanded = readFlag(state, kSectionKeys[2]);
    lfoExpanded = readFlag(state, kSectionKeys[3]);

    setUpSectionToggle(spectrumToggle, {}, spectrumExpanded);
    spectrumToggle.showBar = false;
    setUpSectionToggle(bandsToggle, "--- BANDS ---", bandsExpanded);
    setUpSectionToggle(gateToggle, "--- GATE ---", gateExpanded);
    setUpSectionToggle(lfoToggle, "--- LFO ---", lfoExpanded);

    startTimer(33);
    setBounds(getX(), getY(), mw::layout::kDesignWidth, getContentHeight());
}

MottlewispEditorContent::~MottlewispEditorContent()
{
    stopTimer();
    setLookAndFeel(nullptr);
}

void MottlewispEditorContent::setUpMasterControl(
    juce::Slider& slider, juce::Label& caption, const juce::String& text, const juce::String& parameterId,
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 55, 20);
    slider.setColour(juce::Slider::textBoxTextColourId, kBrightText);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, kBand);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000));
    addAndMakeVisible(slider);

    caption.setText(text, juce::dontSendNotification);
    caption.setColour(juce::Label::textColourId, kDimText);
    caption.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(caption);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(parameters, parameterId, slider);
}

void MottlewispEditorContent::setUpSectionToggle(CollapseControl& toggle, const juce::String& text, bool& flag)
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
    return mw::layout::contentHeight(getSectionFlags());
}

void MottlewispEditorContent::applySectionStates()
{
    spectrumToggle.expanded = spectrumExpanded;
    bandsToggle.expanded = bandsExpanded;
    gateToggle.expanded = gateExpanded;
    lfoToggle.expanded = lfoExpanded;
    for (auto* toggle : {&spectrumToggle, &bandsToggle, &gateToggle, &lfoToggle})
        toggle->repaint();

    // Layout never enters the undo history.
    const bool states[] = {spectrumExpanded, bandsExpanded, gateExpanded, lfoExpanded};
    for (int i = 0; i < 4; ++i)
        parameters.state.setProperty(kSectionKeys[i], states[i] ? 1 : 0, nullptr);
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
    const auto l = mw::layout::layoutContent(getWidth(), getHeight(), getSectionFlags());

    presetBox.setBounds(l.presetBox);
    saveButton.setBounds(l.save);
    deleteButton.setBounds(l.del);
    bpmLabel.setBounds(l.bpm);
    helpButton.setBounds(l.help);
    resetButton.setBounds(l.reset);
    undoButton.setBounds(l.undo);
    redoButton.setBounds(l.redo);

    inCaption.setBounds(l.inCaption);
    inSlider.setBounds(l.inSlider);
    mixCaption.setBounds(l.mixCaption);
    mixSlider.setBounds(l.mixSlider);
    outCaption.setBounds(l.outCaption);
    outSlider.setBounds(l.outSlider);
    limitButton.setBounds(l.limit);

    spectrumToggle.setBounds(l.spectrumToggle);
    bandsToggle.setBounds(l.bandsToggle);
    gateToggle.setBounds(l.gateToggle);
    lfoToggle.setBounds(l.lfoToggle);

    if (onLayoutChanged)
        onLayoutChanged();
}

void MottlewispEditorContent::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll(kBackground);

    g.setColour(kGrid);
    for (int x = 0; x < W; x += 40)
        g.fillRect(x, 0, 1, H);
    for (int y = 0; y < H; y += 40)
        g.fillRect(0, y, W, 1);

    g.setColour(kBand);
    g.fillRect(0, 0, W, 44);
    g.fillRect(0, H - 44, W, 44);

    paintTitle(g);

    if (logo != nullptr)
        logo->drawWithin(g, juce::Rectangle<float>((float) W - 12.0f - 51.607185f, 8.7f, 51.607185f, 26.6f),
                         juce::RectanglePlacement::centred, 1.0f);
}

void MottlewispEditorContent::paintTitle(juce::Graphics& g)
{
    // The product name in capitals, the initial of its second part in the accent.
    const auto font = titleFont();
    g.setFont(font);
    float x = 16.0f;
    const std::pair<const char*, juce::Colour> runs[] = {
        {"MOTTLE", juce::Colour(0xFFFFFFFF)}, {"W", kAccent}, {"ISP", juce::Colour(0xFFFFFFFF)}};
    for (const auto& [text, colour] : runs)
    {
        const float w = font.getStringWidthFloat(text);
        g.setColour(colour);
        g.drawText(text, juce::Rectangle<float>(x, 0.0f, w + 2.0f, 44.0f), juce::Justification::centredLeft, false);
        x += w;
    }

    const float baseline = (44.0f - font.getHeight()) / 2.0f + font.getAscent();
    juce::GlyphArrangement version;
    version.addLineOfText(lookAndFeel.getUIFont(14.0f), juce::String("v") + mw::kVersionString, x + 6.0f, baseline);
    g.setColour(kDimText);
    version.draw(g);
}

void MottlewispEditorContent::timerCallback()
{
    bpmLabel.setText(juce::String(processor.hostBpm.load(std::memory_order_relaxed), 1) + " BPM",
                     juce::dontSendNotification);

    undoButton.setEnabled(processor.undoManager.canUndo());
    redoButton.setEnabled(processor.undoManager.canRedo());

    if (processor.midiLearn.hasUnsavedChanges())
        processor.midiLearn.saveMappings();
}
