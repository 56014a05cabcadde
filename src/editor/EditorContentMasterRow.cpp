// The master row in the footer bar: IN, OUT with LIMIT, and MIX, made from the global parameters'
// rows.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "editor/widgets/Theme.h"

namespace mw
{
// Returns the slider when the control has one, otherwise the toggle. In the code shown,
// setUpMasterSlider sets only slider and setUpMasterToggle sets only toggle, so each control built
// by buildMasterRow has exactly one of the two.
juce::Component& MottlewispEditorContent::MasterRowControl::component() const
{
    if (slider != nullptr)
        return *slider;
    return *toggle;
}

void MottlewispEditorContent::buildMasterRow()
{
    const auto& globals = globalParameterTable();
    // The table size is an upper bound, because rows with no master control are skipped below.
    // Reserving it means emplace_back never reallocates while the row is built.
    masterControls.reserve(globals.size());
    for (size_t g = 0; g < globals.size(); ++g)
    {
        const auto& row = globals[g];
        // Rows whose master control is none get no entry, so masterControls can hold fewer entries
        // than the global table has rows.
        if (row.master.control == MasterControl::none)
            continue;
        auto& control = masterControls.emplace_back();
        // Records the row's index in the global table, not its position in masterControls; these
        // differ once a row has been skipped.
        control.parameter = (int) g;
        control.slot = row.master.slot;
        if (row.master.control == MasterControl::slider)
            setUpMasterSlider(control, row);
        else
            setUpMasterToggle(control, row);
    }
}

void MottlewispEditorContent::setUpMasterSlider(MasterRowControl& control, const GlobalParamRow& row)
{
    // The unique_ptr in the control owns the slider. addAndMakeVisible only makes it a child and
    // does not take ownership.
    auto& slider = *(control.slider = std::make_unique<juce::Slider>());
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, layout::kMasterTextBoxWidth,
                           layout::kMasterTextBoxHeight);
    slider.setColour(juce::Slider::textBoxTextColourId, theme::brightText);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, theme::field);
    slider.setColour(juce::Slider::textBoxOutlineColourId, theme::transparent);
    addAndMakeVisible(slider);

    auto& caption = *(control.caption = std::make_unique<juce::Label>());
    caption.setText(row.master.caption, juce::dontSendNotification);
    caption.setColour(juce::Label::textColourId, theme::dimText);
    caption.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(caption);

    // The attachment is made last, once the slider it binds to row.id exists and is styled.
    control.attachment = std::make_unique<SliderAttachment>(parameters, processor, row.id, slider);
}

void MottlewispEditorContent::setUpMasterToggle(MasterRowControl& control, const GlobalParamRow& row)
{
    // A toggle shows its caption as button text, so control.caption stays null. Because of this,
    // layOutMasterRow places a caption label only for sliders.
    auto& button = *(control.toggle = std::make_unique<juce::TextButton>(row.master.caption));
    // Each click flips the button between off and on, and the on state is drawn in the toggleOn
    // colour.
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonColourId, theme::button);
    button.setColour(juce::TextButton::buttonOnColourId, theme::toggleOn);
    button.setColour(juce::TextButton::textColourOffId, theme::brightText);
    button.setColour(juce::TextButton::textColourOnId, theme::black);
    addAndMakeVisible(button);
    control.attachment = std::make_unique<ButtonAttachment>(parameters, processor, row.id, button);
}

MottlewispEditorContent::MasterRowControl&
MottlewispEditorContent::masterControlAt(layout::MasterSlot slot) noexcept
{
    // This is a linear search over the controls. When two controls share a slot, the first one
    // wins.
    for (auto& control : masterControls)
        if (control.slot == slot)
            return control;
    jassertfalse; // every slot of the master row shows a global parameter
    // This fallback for a slot with no control needs masterControls to be non-empty.
    return masterControls.front();
}

void MottlewispEditorContent::layOutMasterRow(const layout::MasterRowLayout& master)
{
    for (auto& control : masterControls)
    {
        // MasterRowLayout's operator[] indexes the cells by the slot's number, so each control
        // lands in the cell of its own slot.
        const auto& cell = master[control.slot];
        control.component().setBounds(cell.bounds);
        // A toggle's cell may carry a caption rectangle, but nothing is placed in it.
        if (control.caption != nullptr)
            control.caption->setBounds(cell.caption);
    }
}

void MottlewispEditorContent::paintMasterRowBar(juce::Graphics& g, const layout::MasterRowLayout& master)
{
    g.setColour(theme::field);
    // The bar is filled with the same field colour the sliders' value boxes use.
    g.fillRect(master.bar);
}
} // namespace mw
