#include "editor/widgets/SliderText.h"

#include <cmath>

namespace mw
{
juce::String formatSliderValue(double value)
{
    const double magnitude = std::abs(value);
    const int decimals = magnitude >= 100.0 ? 1 : (magnitude >= 10.0 ? 2 : 3);
    return juce::String(value, decimals);
}

void applySliderValueText(juce::Component& root)
{
    if (auto* slider = dynamic_cast<juce::Slider*>(&root))
    {
        slider->textFromValueFunction = formatSliderValue;
        slider->updateText();
    }
    for (auto* child : root.getChildren())
        applySliderValueText(*child);
}

double parseMultText(const juce::String& typed)
{
    constexpr double kMaximum = 64.0;
    const auto text = typed.trim();

    // Exactly two pieces around one "/" make a fraction; anything else with a "/" is nothing.
    const int slash = text.indexOfChar('/');
    if (slash < 0)
    {
        // "nan" reads as a number; it is none, and would reach the parameter through the limit.
        const double value = text.getDoubleValue();
        return std::isnan(value) ? 0.0 : juce::jlimit(0.0, kMaximum, value);
    }
    if (text.indexOfChar(slash + 1, '/') >= 0)
        return 0.0;

    const double numerator = text.substring(0, slash).trim().getDoubleValue();
    const double denominator = text.substring(slash + 1).trim().getDoubleValue();
    const double ratio = numerator / denominator;
    // Infinite over infinite ("1e999/1e999") is no number at all.
    if (denominator == 0.0 || std::isnan(ratio))
        return 0.0;
    return juce::jlimit(0.0, kMaximum, ratio);
}
} // namespace mw
