/*
 * Turns text typed for a parameter into a value in that parameter's own units, suggests the
 * nearest known ID when one is mistyped, and applies a value as a host-visible gesture.
 * parseParameterValue checks for a choice first, then a switch, then a number. Every numeric input
 * goes through parseNumber, which accepts only a whole finite number. nearestParameterId scores
 * every ID from allParameterIds by case-insensitive edit distance.
 */
#include "core/ParameterText.h"

#include "core/Parameters.h"

#include <cstdlib>

namespace mw
{
namespace
{
std::optional<double> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod stops at the first character it cannot use. For "12dB", end points at 'd', so the
    // text is rejected. "inf" and "nan" parse, but the isfinite check turns them away.
    const double value = std::strtod(utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

juce::String describeRange(const juce::RangedAudioParameter& p)
{
    const auto& r = p.getNormalisableRange();
    return juce::String(r.start) + " to " + juce::String(r.end);
}

// Levenshtein distance kept in two rows: previous holds row i - 1 while current is filled. After
// the final swap, previous holds the last row. For example, "gain" and "gian" give 2 (two
// substitutions), and case is ignored, so "BandGain0" and "bandgain0" give 0.
int editDistance(const juce::String& a, const juce::String& b)
{
    const auto s = a.toLowerCase(), t = b.toLowerCase();
    std::vector<int> previous((size_t) t.length() + 1), current((size_t) t.length() + 1);
    for (int j = 0; j <= t.length(); ++j)
        previous[(size_t) j] = j;
    for (int i = 1; i <= s.length(); ++i)
    {
        current[0] = i;
        for (int j = 1; j <= t.length(); ++j)
        {
            const int substitution = previous[(size_t) j - 1] + (s[i - 1] == t[j - 1] ? 0 : 1);
            current[(size_t) j] =
                std::min({previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[(size_t) t.length()];
}
} // namespace

ParsedValue parseParameterValue(const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto id = parameter.paramID;

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
    {
        const auto trimmed = text.trim();
        // A label match wins over an index, so a label that is itself a digit is matched as a
        // label.
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase(trimmed))
                return {(float) i, {}};
        // "2.0" is accepted as index 2, while "2.5", "-1" and anything at or past the number of
        // labels fall through to the error.
        if (const auto number = parseNumber(trimmed);
            number && *number == std::floor(*number) && *number >= 0 && *number < choice->choices.size())
            return {(float) *number, {}};
        return {std::nullopt, id + " expects one of " + choice->choices.joinIntoString(", ") +
                                  " (or an index 0 to " + juce::String(choice->choices.size() - 1) +
                                  "), not \"" + text + "\""};
    }

    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
    {
        const auto word = text.trim().toLowerCase();
        if (word == "on" || word == "true" || word == "1")
            return {1.0f, {}};
        if (word == "off" || word == "false" || word == "0")
            return {0.0f, {}};
        return {std::nullopt, id + " expects on or off, not \"" + text + "\""};
    }

    const auto number = parseNumber(text);
    if (!number)
        return {std::nullopt,
                id + " expects a number (" + describeRange(parameter) + "), not \"" + text + "\""};
    const auto& range = parameter.getNormalisableRange();
    // The bounds are inclusive and the value is not snapped here; setParameterValue does the
    // snapping.
    if (*number < (double) range.start || *number > (double) range.end)
        return {std::nullopt, "value " + text.trim() + " is outside the range of " + id + " (" +
                                  describeRange(parameter) + ")"};
    return {(float) *number, {}};
}

juce::String nearestParameterId(const juce::String& typed)
{
    juce::String best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const auto& id : allParameterIds())
    {
        const int d = editDistance(typed, id);
        // Strict less-than keeps the first of several equally close IDs, in allParameterIds order.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = id;
        }
    }
    // The allowed distance is max(3, length / 3): a 6-character ID may be 3 edits off, a
    // 15-character one 5.
    return bestDistance <= std::max(3, typed.length() / 3) ? best : juce::String();
}

void setParameterValue(juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    parameter.beginChangeGesture();
    // snapToLegalValue clamps the value and rounds it to the step. For bandWidth (0.1 to 100, step
    // 0.1), 50.04 gives 0.1 + 0.1 × round(499.4) = 50.0, which is then normalised for the host.
    parameter.setValueNotifyingHost(parameter.convertTo0to1(range.snapToLegalValue(value)));
    parameter.endChangeGesture();
}
} // namespace mw
