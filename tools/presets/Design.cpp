/*
 * Sets a processor's parameters from a design and writes the resulting preset file text.
 * presetText starts from a fresh processor, so only the defaults and the design shape the state.
 * applyDesign feeds each expanded setting to applySetting, which stops the tool through fail on
 * the first problem, naming the design and the setting.
 */
#include "Design.h"

#include "Failure.h"

#include "core/ParameterText.h"
#include "presets/PresetFile.h"

#include <algorithm>
#include <cmath>

namespace mw::presets
{
namespace
{
void applySetting(MottlewispAudioProcessor& processor, const PresetDesign& design,
                  const juce::String& setting)
{
    const auto where = juce::String(design.name) + ": " + setting + ": ";
    if (!setting.contains("="))
        fail(where + "expected ID=VALUE");
    const auto id = setting.upToFirstOccurrenceOf("=", false, false).trim();
    auto* parameter = processor.parameters.getParameter(id);
    if (parameter == nullptr)
        fail(where + "no such parameter");
    const auto parsed = parseParameterValue(*parameter, setting.fromFirstOccurrenceOf("=", false, false));
    if (!parsed.value)
        fail(where + parsed.error);
    setParameterValue(*parameter, *parsed.value);
    // Reads the stored value back in plain units. If the parameter rounded or limited it, the
    // difference exceeds the tolerance and the design fails. The tolerance is 1e-4, scaled by the
    // value's size above 1; for 2000 it is 0.2.
    const float held = parameter->convertFrom0to1(parameter->getValue());
    if (std::abs(held - *parsed.value) > 1.0e-4f * std::max(1.0f, std::abs(*parsed.value)))
        fail(where + "the parameter holds " + juce::String(held) + " instead");
}
} // namespace

void applyDesign(MottlewispAudioProcessor& processor, const PresetDesign& design)
{
    for (const auto& setting : expandSettings(design))
        applySetting(processor, design, setting);
}

juce::String presetText(const PresetDesign& design)
{
    MottlewispAudioProcessor processor;
    applyDesign(processor, design);
    // As the preset library saves: copyState writes every parameter's value into the tree first.
    return presetFileText(processor.parameters.copyState(), design.name);
}
} // namespace mw::presets
