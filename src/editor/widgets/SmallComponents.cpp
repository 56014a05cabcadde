/*
 * Paints three small editor widgets. CollapseControl draws an optional header bar with an open or
 * closed triangle and hands presses to onClick. LFOShapeDisplay reads the shape parameter's atomic
 * value, repaints only when refreshIfChanged sees a new shape, and plots one point per pixel
 * through lfoShapeAt. MwArrowButton draws its background through the current look and feel, then a
 * curved arrow whose sweep is chosen by direction.
 */
#include "editor/widgets/SmallComponents.h"

#include "editor/widgets/Theme.h"
#include "engine/LfoShapes.h"

#include <cmath>

namespace mw
{
//==============================================================================
void CollapseControl::paint(juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto bar =
        juce::Rectangle<float>(1.0f, 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f));
    if (showBar)
    {
        g.setColour(theme::field);
        g.fillRoundedRectangle(bar, 3.0f);
        g.setColour(theme::controlOutline);
        g.drawRoundedRectangle(bar, 3.0f, 0.6f);
    }

    // With the bar, the triangle sits 12 px from the left and the text starts at 24; in the
    // compact form the triangle is centred.
    const float x0 = showBar ? 12.0f : w / 2.0f;
    const float y0 = h / 2.0f;
    juce::Path triangle;
    // Expanded points down and collapsed points right, each about 8 px across around (x0, y0).
    if (expanded)
        triangle.addTriangle(x0 - 4.0f, y0 - 3.0f, x0 + 4.0f, y0 - 3.0f, x0, y0 + 4.0f);
    else
        triangle.addTriangle(x0 - 3.0f, y0 - 4.0f, x0 - 3.0f, y0 + 4.0f, x0 + 4.0f, y0);
    g.setColour(theme::collapseTriangle);
    g.fillPath(triangle);

    if (showBar)
    {
        g.setColour(theme::dimText);
        g.setFont(theme::sectionHeaderFont());
        g.drawText(text, juce::Rectangle<float>(24.0f, 0.0f, w - 28.0f, h), juce::Justification::centredLeft,
                   false);
    }
}

void CollapseControl::mouseDown(const juce::MouseEvent&)
{
    // The control reacts on press rather than release and changes nothing itself, so without
    // onClick it does nothing.
    if (onClick)
        onClick();
}

//==============================================================================
LFOShapeDisplay::LFOShapeDisplay(juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                 juce::Colour c)
    : shapeParameter(tree.getRawParameterValue(id)),
      colour(c),
      shownShape(getShape())
{
}

int LFOShapeDisplay::getShape() const noexcept
{
    // A missing parameter gives a null pointer and shape 0; otherwise the stored float is rounded
    // to the nearest index.
    return shapeParameter != nullptr ? juce::roundToInt(shapeParameter->load()) : 0;
}

void LFOShapeDisplay::refreshIfChanged()
{
    // Comparing against the last drawn shape avoids a repaint on every timer tick.
    if (const int now = getShape(); now != shownShape)
    {
        shownShape = now;
        repaint();
    }
}

float LFOShapeDisplay::shapeValue(int index, float p) noexcept
{
    // Rand is drawn as a fixed pattern of eight steps: the preview has no generator to hold.
    static constexpr float randomPattern[8] = {0.7f, -0.5f, 0.9f, -0.8f, 0.4f, -0.6f, 0.75f, -0.3f};
    // The fallback maps p to one of eight steps; for example, p 0.3 gives step 2 (0.9), and jlimit
    // keeps p = 1 at step 7.
    return lfoShapeAt<FloatShapeArithmetic>(
        index, p, [p] { return randomPattern[juce::jlimit(0, 7, (int) (8.0f * p))]; });
}

void LFOShapeDisplay::paint(juce::Graphics& g)
{
    const float w = juce::jmax(0.0f, (float) getWidth() - 2.0f);
    const float h = juce::jmax(0.0f, (float) getHeight() - 2.0f);
    g.setColour(theme::shapeBackground);
    g.fillRoundedRectangle(1.0f, 1.0f, w, h, 3.0f);

    // There is one sample per pixel of inner width plus a closing point, n + 1 in all. Zero width
    // draws only the background.
    const int n = (int) w;
    if (n <= 0)
        return;

    // c is the inner vertical centre and a is 38% of the height, so a value of ±1 stays inside the
    // box, with positive values plotted upwards. For example, h 40 gives c 21 and a 15.2.
    const float c = h * 0.5f + 1.0f;
    const float a = h * 0.38f;
    // The shape is read again rather than taken from shownShape, so a paint from any cause shows
    // the current value.
    const int currentShape = getShape();
    juce::Path path;
    for (int i = 0; i <= n; ++i)
    {
        const float p = (float) i / (float) n;
        const float x = 1.0f + (float) i, y = c - shapeValue(currentShape, p) * a;
        if (i == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }
    g.setColour(theme::shapeLineFor(colour));
    g.strokePath(path, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
MwArrowButton::MwArrowButton(int d) : juce::Button({}), direction(d) {}

void MwArrowButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The background goes through the look and feel's button drawing, so arrow buttons match text
    // buttons.
    getLookAndFeel().drawButtonBackground(g, *this, findColour(juce::TextButton::buttonColourId), highlighted,
                                          down);

    const float w = (float) getWidth(), h = (float) getHeight();
    const float r = juce::jmin(w, h) * 0.28f;
    const float cx = w / 2.0f, cy = h / 2.0f;
    // The arc runs from e to −e, so direction 0 sweeps from 130° back through 0 to −130°, leaving
    // the gap at the bottom.
    const float e = juce::degreesToRadians(direction == 0 ? 130.0f : -130.0f);

    auto colour = findColour(juce::TextButton::textColourOffId);
    if (!isEnabled())
        colour = theme::disabledArrow(colour);
    g.setColour(colour);

    juce::Path arc;
    arc.addCentredArc(cx, cy, r, r, 0.0f, e, -e, true);
    g.strokePath(arc,
                 juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The head sits at the arc's end angle. travel is the tangent there, signed by the sweep, and
    // side is the normal, so the tip points onward along the arc, reaching 0.425 r along the
    // tangent and 0.375 r to each side.
    const float o = -e;
    const float f = direction == 0 ? -1.0f : 1.0f;
    const juce::Point<float> end(cx + r * std::sin(o), cy - r * std::cos(o));
    const juce::Point<float> travel(std::cos(o) * f, std::sin(o) * f);
    const juce::Point<float> side(-std::sin(o) * f, std::cos(o) * f);
    const auto tip = end + travel * (0.425f * r);
    const auto base = end - travel * (0.425f * r);
    juce::Path head;
    head.addTriangle(tip, base + side * (0.375f * r), base - side * (0.375f * r));
    g.fillPath(head);
}
} // namespace mw
