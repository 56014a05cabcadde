// The master row in the footer bar: IN, OUT with LIMIT, and MIX.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "editor/widgets/Theme.h"

namespace mw
{
void MottlewispEditorContent::buildMasterRow()
{
    setUpMasterControl(inSlider, inCaption, "IN", "dryIn", inAttachment);
    setUpMasterControl(outSlider, outCaption, "OUT", "masterOut", outAttachment);
    setUpMasterControl(mixSlider, mixCaption, "MIX", "masterMix", mixAttachment);

    limitButton.setClickingTogglesState(true);
    limitButton.setColour(juce::TextButton::buttonColourId, theme::button);
    limitButton.setColour(juce::TextButton::buttonOnColourId, theme::toggleOn);
    limitButton.setColour(juce::TextButton::textColourOffId, theme::brightText);
    limitButton.setColour(juce::TextButton::textColourOnId, theme::black);
    addAndMakeVisible(limitButton);
    limitAttachment = std::make_unique<ButtonAttachment>(parameters, processor, "limiterOn", limitButton);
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

    attachment = std::make_unique<SliderAttachment>(parameters, processor, parameterId, slider);
}

void MottlewispEditorContent::layOutMasterRow(const layout::MasterRowLayout& master)
{
    inCaption.setBounds(master.inCaption);
    inSlider.setBounds(master.inSlider);
    mixCaption.setBounds(master.mixCaption);
    mixSlider.setBounds(master.mixSlider);
    outCaption.setBounds(master.outCaption);
    outSlider.setBounds(master.outSlider);
    limitButton.setBounds(master.limit);
}

void MottlewispEditorContent::paintMasterRowBar(juce::Graphics& g, const layout::MasterRowLayout& master)
{
    g.setColour(theme::field);
    g.fillRect(master.bar);
}
} // namespace mw
