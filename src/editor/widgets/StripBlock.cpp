/*
 * Builds one block of a band strip's controls and serves them to the editor. blockRows reads the
 * band parameter table and the fixed furniture for each slot of the block. StripBlock then turns
 * each row into a label, knob, slider, toggle, choice box or shape preview, attaches it to its
 * parameter and adds it to the parent. TargetMatrix builds a label, a depth knob, a phase knob and
 * a MULT field for each LFO target. Both classes keep their attachments apart from the components
 * and clear them first. Callers then use place, setVisible, refresh and the append methods that
 * collect learnable sliders and help texts.
 */
#include "editor/widgets/StripBlock.h"

#include "core/Parameters.h"
#include "editor/HelpTexts.h"
#include "editor/widgets/MottlewispLookAndFeel.h"
#include "editor/widgets/SliderText.h"
#include "editor/widgets/Theme.h"

namespace mw
{
//==============================================================================
void LearnableSlider::mouseDown(const juce::MouseEvent& e)
{
    // Popup-menu clicks never reach juce::Slider. All four handlers filter the same way, so a
    // press, its drags and its release are dropped together and the value does not move.
    if (!e.mods.isPopupMenu())
        juce::Slider::mouseDown(e);
}

void LearnableSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        juce::Slider::mouseDrag(e);
}

void LearnableSlider::mouseUp(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        juce::Slider::mouseUp(e);
}

void LearnableSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        juce::Slider::mouseDoubleClick(e);
}

namespace strip
{
namespace
{
void setUpTextBoxColours(juce::Slider& slider, juce::Colour accent)
{
    slider.setColour(juce::Slider::textBoxTextColourId, accent);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, theme::field);
    slider.setColour(juce::Slider::textBoxOutlineColourId, theme::transparent);
}

void setAccentProperty(juce::Component& c, juce::Colour accent)
{
    // Stored as int64 because opaque colours, with alpha 0xFF, lie above the int range.
    c.getProperties().set(MottlewispLookAndFeel::accentColourProperty, (juce::int64) accent.getARGB());
}

void setUpToggle(juce::TextButton& button, const juce::String& text, juce::Colour accent)
{
    button.setButtonText(text);
    // The button keeps its own on/off state for the attachment to read and set.
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonColourId, theme::button);
    button.setColour(juce::TextButton::buttonOnColourId, theme::toggleOnFor(accent));
    button.setColour(juce::TextButton::textColourOffId, theme::dimText);
    button.setColour(juce::TextButton::textColourOnId, theme::black);
}

void setUpChoiceBox(juce::ComboBox& box, ChoiceList list, juce::Colour accent)
{
    // Item IDs are choice index + 1, as the attachment maps them.
    box.addItemList(choiceLabels(list), 1);
    box.setColour(juce::ComboBox::backgroundColourId, theme::field);
    box.setColour(juce::ComboBox::textColourId, accent);
    box.setColour(juce::ComboBox::outlineColourId, theme::choiceOutlineFor(accent));
}
} // namespace

void setUpKnob(juce::Slider& knob, juce::Colour accent, int textBoxWidth)
{
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    // The false leaves the text box editable.
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, textBoxWidth, layout::kKnobTextBoxHeight);
    setAccentProperty(knob, accent);
    setUpTextBoxColours(knob, accent);
}

void setUpCaption(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setColour(juce::Label::textColourId, theme::dimText);
}

void setUpAccentLabel(juce::Label& label, const juce::String& text, juce::Colour accent,
                      juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(justification);
    label.setColour(juce::Label::textColourId, accent);
}

//==============================================================================
namespace
{
ControlKind kindOf(StripControl control)
{
    switch (control)
    {
        case StripControl::knob: return ControlKind::knob;
        case StripControl::toggle: return ControlKind::toggle;
        case StripControl::divisionBox: return ControlKind::divisionBox;
        case StripControl::shapeBox: return ControlKind::shapeBox;
        case StripControl::rateSlider: return ControlKind::rateSlider;
        case StripControl::none: break;
    }
    // In release builds an unplaced control falls back to a caption row.
    jassertfalse; // a parameter placed in a slot names its control
    return ControlKind::caption;
}
} // namespace

std::vector<ControlRow> blockRows(Block block)
{
    const auto range = slotsOf(block);
    const auto& table = bandParameterTable();
    std::vector<ControlRow> rows;
    // Slots run from range.first to range.last inclusive. Within each slot, parameter rows come in
    // table order, then that slot's furniture.
    for (int s = (int) range.first; s <= (int) range.last; ++s)
    {
        const auto slot = (layout::StripSlot) s;
        for (int i = 0; i < kNumBandParams; ++i)
        {
            const auto& place = table[(size_t) i].strip;
            if (place.slot == slot)
            {
                const auto kind = kindOf(place.control);
                const auto& help = table[(size_t) i].help;
                rows.push_back(
                    {slot, kind, place.caption, i, isMidiLearnable(kind) ? help + help::kMidiSuffix : help});
            }
        }
        for (const auto& part : furniture())
            if (part.slot == slot)
                rows.push_back(part);
    }
    return rows;
}

StripBlock::StripBlock(const StripContext& context, Block block)
{
    const auto rows = blockRows(block);
    // The vector is sized before building and never grows afterward, so the reference that build
    // holds stays valid.
    controls.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        controls[i].row = rows[i];
        build(context, controls[i]);
    }
}

StripBlock::~StripBlock()
{
    // The attachments go before the controls they drive.
    attachments.clear();
}

void StripBlock::build(const StripContext& context, Control& control)
{
    const auto& row = control.row;
    const auto accent = context.accent;
    auto& parameters = context.parameters;
    // A row with a negative parameter index keeps an empty parameterId.
    if (row.parameter >= 0)
        control.parameterId = bandParamId(row.parameter, context.band);
    const auto& id = control.parameterId;

    // Every control gets its settings before its attachment, so the attachment's first update
    // shows the parameter's value.
    switch (row.kind)
    {
        case ControlKind::bandName:
        case ControlKind::title:
        {
            auto label = std::make_unique<juce::Label>();
            if (row.kind == ControlKind::bandName)
                setUpAccentLabel(*label, theme::bandLabels[(size_t) context.band], accent,
                                 juce::Justification::centredLeft);
            else
                setUpAccentLabel(*label, row.text, accent, juce::Justification::centred);
            control.component = std::move(label);
            break;
        }
        case ControlKind::caption:
        {
            auto label = std::make_unique<juce::Label>();
            setUpCaption(*label, row.text);
            control.component = std::move(label);
            break;
        }
        case ControlKind::knob:
        {
            auto knob = std::make_unique<LearnableSlider>();
            setUpKnob(*knob, accent, layout::kKnobTextBoxWidth);
            control.caption = std::make_unique<juce::Label>();
            setUpCaption(*control.caption, row.text);
            attachments.push_back(
                std::make_unique<SliderAttachment>(parameters, context.undoSteps, id, *knob));
            control.component = std::move(knob);
            break;
        }
        case ControlKind::rateSlider:
        {
            auto slider = std::make_unique<LearnableSlider>();
            slider->setSliderStyle(juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, layout::kRateTextBoxWidth,
                                    layout::kRateTextBoxHeight);
            setUpTextBoxColours(*slider, accent);
            setAccentProperty(*slider, accent);
            attachments.push_back(
                std::make_unique<SliderAttachment>(parameters, context.undoSteps, id, *slider));
            control.component = std::move(slider);
            break;
        }
        case ControlKind::toggle:
        {
            auto button = std::make_unique<juce::TextButton>();
            setUpToggle(*button, row.text, accent);
            attachments.push_back(
                std::make_unique<ButtonAttachment>(parameters, context.undoSteps, id, *button));
            control.component = std::move(button);
            break;
        }
        case ControlKind::divisionBox:
        case ControlKind::shapeBox:
        {
            auto box = std::make_unique<juce::ComboBox>();
            // The choice list comes from the table entry that this row's parameter index names.
            setUpChoiceBox(*box, bandParameterTable()[(size_t) row.parameter].choices, accent);
            attachments.push_back(
                std::make_unique<ComboBoxAttachment>(parameters, context.undoSteps, id, *box));
            control.component = std::move(box);
            break;
        }
        case ControlKind::shapePreview:
        {
            auto display = std::make_unique<LFOShapeDisplay>(parameters, id, accent);
            // A non-owning pointer to the display, which control.component owns. A later shape
            // preview in the same block would replace it.
            preview = display.get();
            control.component = std::move(display);
            break;
        }
    }

    context.parent.addAndMakeVisible(*control.component);
    if (control.caption != nullptr)
        context.parent.addAndMakeVisible(*control.caption);
}

void StripBlock::setVisible(bool shouldBeVisible)
{
    for (auto& control : controls)
    {
        control.component->setVisible(shouldBeVisible);
        if (control.caption != nullptr)
            control.caption->setVisible(shouldBeVisible);
    }
}

void StripBlock::place(const layout::StripLayout& layout)
{
    for (auto& control : controls)
    {
        // The layout is indexed by slot, and a knob's caption takes that cell's caption rectangle.
        const auto& cell = layout[control.row.slot];
        control.component->setBounds(cell.bounds);
        if (control.caption != nullptr)
            control.caption->setBounds(cell.caption);
    }
}

juce::Component* StripBlock::find(layout::StripSlot slot) const
{
    // Returns the first control in the slot, or nullptr when the slot is empty.
    for (const auto& control : controls)
        if (control.row.slot == slot)
            return control.component.get();
    return nullptr;
}

juce::Label* StripBlock::findCaption(layout::StripSlot slot) const
{
    for (const auto& control : controls)
        if (control.row.slot == slot)
            return control.caption.get();
    return nullptr;
}

void StripBlock::refresh()
{
    for (auto& attachment : attachments)
        attachment->refresh();
}

void StripBlock::appendLearnables(std::vector<LearnableControl>& list) const
{
    for (const auto& control : controls)
        if (isMidiLearnable(control.row.kind))
            list.push_back({static_cast<juce::Slider*>(control.component.get()), control.parameterId});
}

void StripBlock::appendHelpTexts(std::vector<std::pair<juce::Component*, juce::String>>& list) const
{
    for (const auto& control : controls)
        if (control.row.help.isNotEmpty())
            list.emplace_back(control.component.get(), control.row.help);
}

//==============================================================================
TargetMatrix::TargetMatrix(const StripContext& context)
{
    // Top to bottom in the order of the targets' multipliers.
    for (const auto multiplied : kTargetsByMultiplierPosition)
    {
        // toIndex gives the target index that the parameter IDs and the text tables use.
        const int target = toIndex(multiplied);
        // Each row sits behind a unique_ptr, so its components, and the references the attachments
        // hold, stay put as rows grows.
        auto row = std::make_unique<Row>();
        row->target = target;
        const auto depthId = bandParamId(BandParam::lfoDepth(target), context.band);
        const auto phaseId = bandParamId(BandParam::lfoPhase(target), context.band);
        const auto multId = bandParamId(BandParam::lfoMult(target), context.band);

        setUpAccentLabel(row->label, kLfoTargetTexts[(size_t) target].matrixLabel, context.accent,
                         juce::Justification::centredLeft);
        context.parent.addAndMakeVisible(row->label);

        for (auto* knob : {&row->depth, &row->phase})
        {
            setUpKnob(*knob, context.accent, layout::kMatrixKnobWidth);
            attachments.push_back(std::make_unique<SliderAttachment>(
                context.parameters, context.undoSteps, knob == &row->depth ? depthId : phaseId, *knob));
            context.parent.addAndMakeVisible(*knob);
        }

        // The MULT field: its value text fills the field and can be typed into, as a number or
        // as a fraction such as 1/4.
        auto& mult = row->mult;
        mult.setSliderStyle(juce::Slider::LinearBar);
        mult.setTextBoxStyle(juce::Slider::TextBoxAbove, false, layout::kMultFieldWidth,
                             layout::kMultFieldHeight);
        setUpTextBoxColours(mult, context.accent);
        // A transparent track leaves only the value text visible in the bar.
        mult.setColour(juce::Slider::trackColourId, theme::transparent);
        attachments.push_back(
            std::make_unique<SliderAttachment>(context.parameters, context.undoSteps, multId, mult));
        // Typed text goes through parseMultText rather than the slider's own number parsing.
        mult.valueFromTextFunction = [](const juce::String& text) { return parseMultText(text); };
        context.parent.addAndMakeVisible(mult);

        // depthIds and phaseIds run parallel to rows, index for index, for appendLearnables.
        depthIds.push_back(depthId);
        phaseIds.push_back(phaseId);
        rows.push_back(std::move(row));
    }
}

TargetMatrix::~TargetMatrix()
{
    // The attachments go before the rows whose components they reference.
    attachments.clear();
}

void TargetMatrix::setVisible(bool shouldBeVisible)
{
    for (auto& row : rows)
        for (juce::Component* c : {(juce::Component*) &row->label, (juce::Component*) &row->depth,
                                   (juce::Component*) &row->phase, (juce::Component*) &row->mult})
            c->setVisible(shouldBeVisible);
}

void TargetMatrix::place(const layout::StripLayout& layout)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Row i takes layout.matrix[i], so the matrix needs at least one entry per target.
        const auto& cells = layout.matrix[i];
        rows[i]->label.setBounds(cells.label);
        rows[i]->depth.setBounds(cells.depth);
        rows[i]->phase.setBounds(cells.phase);
        rows[i]->mult.setBounds(cells.mult);
    }
}

void TargetMatrix::refresh()
{
    for (auto& attachment : attachments)
        attachment->refresh();
}

void TargetMatrix::appendLearnables(std::vector<LearnableControl>& list) const
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Only the depth and phase knobs are listed; the MULT field is not learnable here.
        list.push_back({&rows[i]->depth, depthIds[i]});
        list.push_back({&rows[i]->phase, phaseIds[i]});
    }
}

void TargetMatrix::appendHelpTexts(std::vector<std::pair<juce::Component*, juce::String>>& list) const
{
    for (const auto& row : rows)
    {
        // Each of the three controls gets the target's help text plus its own suffix.
        const juce::String target = kLfoTargetTexts[(size_t) row->target].help;
        list.emplace_back(&row->depth, target + help::kDepthSuffix);
        list.emplace_back(&row->phase, target + help::kPhaseSuffix);
        list.emplace_back(&row->mult, target + help::kMultSuffix);
    }
}
} // namespace strip
} // namespace mw
