#pragma once

#include "editor/widgets/BandStripLayout.h"
#include "editor/widgets/ParameterAttachments.h"
#include "editor/widgets/SmallComponents.h"
#include "editor/widgets/StripControlTables.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace mw
{
// A slider that MIDI controllers can drive. The right button belongs to its MIDI menu: a right
// press neither moves the slider nor opens a change gesture.
class LearnableSlider : public juce::Slider
{
public:
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
};

namespace strip
{
// What every control of one strip is made with: its parent, the parameters and the undo history
// their changes go into, the band and its accent.
struct StripContext
{
    juce::Component& parent;
    juce::AudioProcessorValueTreeState& parameters;
    UndoSteps& undoSteps;
    int band;
    juce::Colour accent;

    juce::String parameterId(const juce::String& baseId) const { return baseId + juce::String(band); }
};

// A slider that MIDI controllers can drive, with the parameter it is bound to.
struct LearnableControl
{
    juce::Slider* slider;
    juce::String parameterId;
};

// Shared settings of the strip's controls.
void setUpKnob(juce::Slider&, juce::Colour accent, int textBoxWidth);
void setUpCaption(juce::Label&, const juce::String& text);
void setUpAccentLabel(juce::Label&, const juce::String& text, juce::Colour accent, juce::Justification);

// The controls of one block of a strip (band, gate or the top of the LFO block), made from its
// table and bound to the band's parameters. They are children of the strip.
class StripBlock
{
public:
    StripBlock(const StripContext&, Block);
    ~StripBlock();

    void setVisible(bool shouldBeVisible);
    void place(const layout::StripLayout&);

    // The control in a slot of this block, or null.
    juce::Component* find(layout::StripSlot) const;
    // Its caption, for knobs, or null.
    juce::Label* findCaption(layout::StripSlot) const;
    LFOShapeDisplay* getPreview() const noexcept { return preview; }

    // Knobs and the rate slider, in creation order.
    void appendLearnables(std::vector<LearnableControl>&) const;

    // Each control that has a hover help text, with its text.
    void appendHelpTexts(std::vector<std::pair<juce::Component*, juce::String>>&) const;

    // Message thread: shows parameter changes made on other threads.
    void refresh();

private:
    struct Control
    {
        ControlRow row;
        std::unique_ptr<juce::Component> component;
        std::unique_ptr<juce::Label> caption;
        juce::String parameterId;
    };

    void build(const StripContext&, Control&);

    std::vector<Control> controls;
    LFOShapeDisplay* preview = nullptr;
    // Declared after the controls, so they let go of them first.
    std::vector<std::unique_ptr<ControlAttachment>> attachments;

    JUCE_DECLARE_NON_COPYABLE(StripBlock)
};

// The LFO's modulation targets: per row a label, a depth knob, a phase knob and a MULT field that
// reads fractions.
class TargetMatrix
{
public:
    explicit TargetMatrix(const StripContext&);
    ~TargetMatrix();

    void setVisible(bool shouldBeVisible);
    void place(const layout::StripLayout&);

    // Depth and phase knobs, row by row, in creation order.
    void appendLearnables(std::vector<LearnableControl>&) const;

    // Each row's depth, phase and MULT controls with their hover help texts.
    void appendHelpTexts(std::vector<std::pair<juce::Component*, juce::String>>&) const;

    // Message thread: shows parameter changes made on other threads.
    void refresh();

    struct Row
    {
        int target = 0; // the LFO target the row modulates
        juce::Label label;
        LearnableSlider depth, phase;
        juce::Slider mult;
    };
    Row& getRow(int index) { return *rows[(size_t) index]; }

private:
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<juce::String> depthIds, phaseIds;
    std::vector<std::unique_ptr<ControlAttachment>> attachments;

    JUCE_DECLARE_NON_COPYABLE(TargetMatrix)
};
} // namespace strip
} // namespace mw
