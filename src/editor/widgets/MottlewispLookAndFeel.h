#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mw
{
// The editor's dark, flat look: knobs as two arcs around a small disc, thin bar sliders,
// rounded flat buttons and combo boxes without an arrow, and labels whose font depends on
// where they sit. Knobs show their accent colour, their MIDI controller and a pulsing ring
// while they wait for one, from properties their owners set on them.
class MottlewispLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Component property keys read while drawing.
    static const juce::Identifier accentColourProperty; // "accentColour", ARGB as an integer
    static const juce::Identifier midiCCProperty;       // "midiCC", controller number or -1
    static const juce::Identifier midiLearningProperty; // "midiLearning", bool

    MottlewispLookAndFeel();
    ~MottlewispLookAndFeel() override;

    // The UI font (the embedded Jost Medium, or Verdana when it cannot be loaded) at a height.
    juce::Font getUIFont(float height) const;

    // "Verdana" 10, plain, extra kerning 0.08: buttons, combo boxes and labels.
    static juce::Font getStandardFont();

    bool hasUITypeface() const noexcept { return uiTypeface != nullptr; }

    // The wall clock the learn ring pulses by; tests set one of their own.
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The control's accent: its "accentColour" (or the default), paler when a MIDI controller
    // is bound to it.
    static juce::Colour accentFor(const juce::Component&);

private:
    juce::Typeface::Ptr uiTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MottlewispLookAndFeel)
};
} // namespace mw
