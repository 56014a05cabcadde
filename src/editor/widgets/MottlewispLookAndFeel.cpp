/*
 * Draws the editor's buttons, combo boxes, labels and sliders on top of the framework's dark V4
 * scheme, with colours from the theme namespace. The constructor loads the embedded typeface once
 * and sets the colour ids that stock components look up. The draw methods then read per-component
 * properties (accent colour, bound MIDI controller, learn flag) through accentFor and the
 * identifiers defined here. Most text uses getStandardFont, while knob values and controller
 * numbers use getUIFont, which falls back to a named system font when the typeface pointer is
 * null.
 */
#include "editor/widgets/MottlewispLookAndFeel.h"

#include "BinaryData.h"
#include "editor/widgets/Theme.h"

namespace mw
{
// Keys that owners set on a component's properties. The draw methods read them by these exact
// names, so a renamed string silently stops the accent, the controller number or the learn ring
// from showing.
const juce::Identifier MottlewispLookAndFeel::accentColourProperty{"accentColour"};
const juce::Identifier MottlewispLookAndFeel::midiCCProperty{"midiCC"};
const juce::Identifier MottlewispLookAndFeel::midiLearningProperty{"midiLearning"};

// The dark scheme gives every colour id a value first, and the setColour calls below override only
// the listed ids. A component that sets its own colour for an id still wins, because findColour
// checks the component before the look and feel.
MottlewispLookAndFeel::MottlewispLookAndFeel()
    : juce::LookAndFeel_V4(juce::LookAndFeel_V4::getDarkColourScheme()),
      uiTypeface(juce::Typeface::createSystemTypefaceFor(BinaryData::Jost500Medium_ttf,
                                                         (size_t) BinaryData::Jost500Medium_ttfSize))
{
    setColour(juce::PopupMenu::backgroundColourId, theme::button);
    setColour(juce::PopupMenu::textColourId, theme::brightText);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, theme::menuHighlight);
    setColour(juce::PopupMenu::highlightedTextColourId, theme::menuHighlightText);
    setColour(juce::AlertWindow::backgroundColourId, theme::button);
    setColour(juce::AlertWindow::textColourId, theme::brightText);
    setColour(juce::AlertWindow::outlineColourId, theme::outline);
    setColour(juce::TextEditor::backgroundColourId, theme::field);
    setColour(juce::TextEditor::textColourId, theme::brightText);
    setColour(juce::TextEditor::outlineColourId, theme::outline);
    setColour(juce::TextEditor::focusedOutlineColourId, theme::focusedOutline);
    setColour(juce::TextButton::buttonColourId, theme::button);
    setColour(juce::TextButton::textColourOffId, theme::brightText);
    setColour(juce::ComboBox::backgroundColourId, theme::field);
    setColour(juce::ComboBox::textColourId, theme::brightText);
    setColour(juce::ComboBox::outlineColourId, theme::controlOutline);
    setColour(juce::ScrollBar::thumbColourId, theme::scrollBarThumb);
}

MottlewispLookAndFeel::~MottlewispLookAndFeel() = default;

juce::Font MottlewispLookAndFeel::getUIFont(float height) const
{
    // createSystemTypefaceFor can leave the pointer null for unusable bytes, and the font then
    // falls back to Verdana at the same height. Both paths pass through theme::withKerning, so
    // they share the spacing rule.
    if (uiTypeface != nullptr)
        return theme::withKerning(juce::Font(uiTypeface).withHeight(height));
    return theme::withKerning(juce::Font("Verdana", height, juce::Font::plain));
}

juce::Font MottlewispLookAndFeel::getStandardFont()
{
    // This is static and shared by the button, combo box and label font hooks, so changing
    // theme::standardFont changes all three at once.
    return theme::standardFont();
}

juce::Colour MottlewispLookAndFeel::accentFor(const juce::Component& component)
{
    const auto& props = component.getProperties();
    // The var is converted through int64 before narrowing, so an ARGB value above the int range,
    // such as any opaque colour with alpha 0xFF, keeps all 32 bits in the uint32.
    auto accent = juce::Colour(props.contains(accentColourProperty)
                                   ? (juce::uint32)(juce::int64) props[accentColourProperty]
                                   : theme::defaultAccent);
    // A missing midiCC defaults to -1, meaning no controller is bound. Any value of 0 or above,
    // controller 0 included, switches to the bound variant of the accent.
    if ((int) props.getWithDefault(midiCCProperty, -1) >= 0)
        accent = theme::boundAccent(accent);
    return accent;
}

//==============================================================================
void MottlewispLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour, bool highlighted,
                                                 bool down)
{
    // Hover and press states are derived from the one background colour, and the edge colour is
    // derived again from that fill.
    const auto c = theme::buttonFill(backgroundColour, highlighted, down);

    // The rectangle is inset by half a pixel and shrunk by one, so the 0.7 px outline stays inside
    // the component. jmax keeps the size at zero rather than negative; for example, a 0×20 button
    // gives a 0×19 rectangle.
    const auto bounds = juce::Rectangle<float>(0.5f, 0.5f, juce::jmax(0.0f, (float) button.getWidth() - 1.0f),
                                               juce::jmax(0.0f, (float) button.getHeight() - 1.0f));
    g.setColour(c);
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(theme::buttonEdge(c));
    g.drawRoundedRectangle(bounds, 3.0f, 0.7f);
}

juce::Font MottlewispLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return getStandardFont();
}

void MottlewispLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Only the toggle state picks the text colour, since the highlighted and down flags are
    // ignored; hover changes the background alone.
    g.setColour(button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId));
    g.setFont(getStandardFont());
    // Text stays on one line, and drawFittedText squashes or truncates longer text rather than
    // wrapping it.
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
void MottlewispLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                         juce::ComboBox& box)
{
    // No arrow is drawn and the button geometry arguments are unused: the whole box is one rounded
    // field. Its colours are looked up on the box itself, so per-box overrides still apply.
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, 3.0f);
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle(0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, 0.7f);
}

juce::Font MottlewispLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return getStandardFont();
}

void MottlewispLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label covers the full width minus a 2 px inset, since there is no arrow area to leave
    // free. For example, a 100×24 box gets a label at (2, 1) sized 96×22.
    label.setBounds(2, 1, box.getWidth() - 4, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

//==============================================================================
juce::Font MottlewispLookAndFeel::getLabelFont(juce::Label&)
{
    return getStandardFont();
}

void MottlewispLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The background is filled even while editing, so the text editor sits on the same rounded
    // field. An edited label then returns early because its editor draws the text.
    g.setColour(label.findColour(juce::Label::backgroundColourId));
    g.fillRoundedRectangle(label.getLocalBounds().toFloat(), 3.0f);

    if (label.isBeingEdited())
        return;

    auto font = getLabelFont(label);
    auto justification = label.getJustificationType();
    // A label with the component ID "num" gets the 14 px UI font. A combo box or slider parent,
    // checked next, overrides both this font and the label's justification.
    if (label.getComponentID() == "num")
        font = getUIFont(14.0f);

    // A label inside a combo box takes the combo font, and a label inside a slider (its value box)
    // takes the 14 px UI font. Both are centred, and the combo box test runs first.
    if (auto* parent = label.getParentComponent())
    {
        if (dynamic_cast<juce::ComboBox*>(parent) != nullptr)
        {
            font = getComboBoxFont(*static_cast<juce::ComboBox*>(parent));
            justification = juce::Justification::centred;
        }
        else if (dynamic_cast<juce::Slider*>(parent) != nullptr)
        {
            font = getUIFont(14.0f);
            justification = juce::Justification::centred;
        }
    }

    auto colour = label.findColour(juce::Label::textColourId);
    // A disabled label keeps its colour passed through theme::disabledLabelText instead of a fixed
    // grey.
    if (!label.isEnabled())
        colour = theme::disabledLabelText(colour);

    g.setColour(colour);
    g.setFont(font);
    // The label's border size is taken off its bounds before the single line is fitted, so padding
    // set on the label is respected.
    const auto textArea = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    g.drawFittedText(label.getText(), textArea, justification, 1);
}

//==============================================================================
void MottlewispLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float minSliderPos, float maxSliderPos,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal linear sliders get the flat bar. Every other style, vertical and two-value
    // ones included, is drawn unchanged by the V4 base class.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                         slider);
        return;
    }

    const auto accent = accentFor(slider);
    // The 3 px track spans cy ± 1.5, centred vertically in the slider area.
    const float cy = (float) y + (float) height * 0.5f;

    g.setColour(theme::knobTrack);
    g.fillRoundedRectangle((float) x, cy - 1.5f, (float) width, 3.0f, 1.5f);

    g.setColour(accent);
    // The filled part runs from the left edge to the thumb. It is skipped when the thumb sits at
    // or left of x, where its width would be zero or negative.
    if (sliderPos - (float) x > 0.0f)
        g.fillRoundedRectangle((float) x, cy - 1.5f, sliderPos - (float) x, 3.0f, 1.5f);
    // The thumb is an 8×14 block centred on sliderPos; for example, sliderPos 50 spans x 46 to 54
    // and cy−7 to cy+7.
    g.fillRoundedRectangle(sliderPos - 4.0f, cy - 7.0f, 8.0f, 14.0f, 2.0f);
}

void MottlewispLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float startAngle, float endAngle,
                                             juce::Slider& slider)
{
    const auto accent = accentFor(slider);
    const auto& props = slider.getProperties();
    // Both properties default when unset, so a slider never touched by MIDI learn reads midiCC −1
    // and learning false.
    const int midiCC = (int) props.getWithDefault(midiCCProperty, -1);
    const bool learning = (bool) props.getWithDefault(midiLearningProperty, false);

    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    // The radius is 42% of the shorter side, which leaves room for the ring at r + 5 and the
    // number below. For example, a 60×50 knob gives r = 21.
    const float r = (float) juce::jmin(width, height) * 0.42f;
    // sliderPos is a 0..1 proportion, so the angle interpolates linearly between start and end.
    // For example, 0.5 with start −2.4 and end 2.4 gives 0, straight up.
    const float valueAngle = startAngle + sliderPos * (endAngle - startAngle);

    const juce::PathStrokeType arcStroke(3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc(cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour(theme::knobTrack);
    g.strokePath(track, arcStroke);

    // Near zero the value arc is skipped, so a knob at its minimum shows no stray rounded cap.
    if (sliderPos > 0.001f)
    {
        juce::Path value;
        value.addCentredArc(cx, cy, r, r, 0.0f, startAngle, valueAngle, true);
        g.setColour(accent);
        g.strokePath(value, arcStroke);
    }

    if (learning)
    {
        // Pulses once a second, for as long as something repaints the knob.
        const int millis = clock().getMilliseconds();
        // The pulse is a sine between 0 and 1 over each second: 1 at 250 ms past the second, and 0
        // at 750 ms.
        const float pulse =
            0.5f + 0.5f * std::sin(juce::MathConstants<float>::twoPi * (float) millis / 1000.0f);
        juce::Path ring;
        ring.addCentredArc(cx, cy, r + 5.0f, r + 5.0f, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
        g.setColour(theme::learningRing(accent, pulse));
        g.strokePath(ring,
                     juce::PathStrokeType(2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const float discRadius = 0.6f * r;
    g.setColour(theme::knobDisc);
    g.fillEllipse(cx - discRadius, cy - discRadius, discRadius * 2.0f, discRadius * 2.0f);
    g.setColour(theme::knobDiscOutline);
    g.drawEllipse(cx - discRadius, cy - discRadius, discRadius * 2.0f, discRadius * 2.0f, 0.8f);

    // The disc is 60% of r, and the pointer reaches 62% of the disc radius; with r = 21 the disc
    // radius is 12.6 and the pointer 7.812.
    const float pointer = 0.6f * 0.62f * r;
    // Taking sin for x and subtracting cos from y puts angle 0 at twelve o'clock and grows
    // clockwise, the same convention addCentredArc uses.
    const float px = cx + std::sin(valueAngle) * pointer;
    const float py = cy - std::cos(valueAngle) * pointer;
    g.setColour(accent);
    g.drawLine(cx, cy, px, py, 1.8f);
    g.fillEllipse(px - 2.0f, py - 2.0f, 4.0f, 4.0f);

    // The number is drawn in the accent still set for the pointer, in a 28×10 box whose centre
    // line lies at cy + 1.05 r, just outside the arc.
    if (midiCC >= 0)
    {
        g.setFont(getUIFont(7.0f));
        g.drawText(juce::String(midiCC),
                   juce::Rectangle<int>((int) (cx - 14.0f), (int) (cy + 1.05f * r - 5.0f), 28, 10),
                   juce::Justification::centred, false);
    }
}
} // namespace mw
