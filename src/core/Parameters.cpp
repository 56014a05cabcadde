#include "core/Parameters.h"

namespace mw
{
namespace
{
BandParamSpec floatParam(const char* id, const char* suffix, float minimum, float maximum, float step,
                         float skew, float defaultValue)
{
    BandParamSpec s;
    s.baseId = id;
    s.nameSuffix = suffix;
    s.type = ParamType::Float;
    s.minimum = minimum;
    s.maximum = maximum;
    s.step = step;
    s.skew = skew;
    s.defaults.fill(defaultValue);
    return s;
}

BandParamSpec centredParam(const char* id, const char* suffix, float minimum, float maximum, float step,
                           float centre, float defaultValue)
{
    auto s = floatParam(id, suffix, minimum, maximum, step, 1.0f, defaultValue);
    s.skewCentre = centre;
    return s;
}

BandParamSpec boolParam(const char* id, const char* suffix, bool defaultValue)
{
    BandParamSpec s;
    s.baseId = id;
    s.nameSuffix = suffix;
    s.type = ParamType::Bool;
    s.defaults.fill(defaultValue ? 1.0f : 0.0f);
    return s;
}

BandParamSpec choiceParam(const char* id, const char* suffix, ChoiceList list, int defaultIndex)
{
    BandParamSpec s;
    s.baseId = id;
    s.nameSuffix = suffix;
    s.type = ParamType::Choice;
    s.choices = list;
    s.defaults.fill((float) defaultIndex);
    return s;
}

std::vector<BandParamSpec> buildBandTable()
{
    std::vector<BandParamSpec> t;
    t.reserve(kNumBandParams);

    auto centre = floatParam("bandCenter", "Center", 20.0f, 20000.0f, 1.0f, 0.4f, 0.0f);
    centre.defaults = {200.0f, 1000.0f, 5000.0f, 12000.0f};
    t.push_back(centre);
    t.push_back(floatParam("bandWidth", "Width (%)", 0.1f, 100.0f, 0.1f, 0.5f, 50.0f));
    t.push_back(boolParam("bandEnabled", "Enabled", true));
    t.push_back(floatParam("bandGain", "Gain", -60.0f, 24.0f, 0.1f, 1.0f, 0.0f));
    t.push_back(floatParam("grainSize", "Grain Size (ms)", 1.0f, 10000.0f, 0.1f, 0.4f, 80.0f));
    t.push_back(centredParam("grainDensity", "Density (gr/s)", 0.5f, 500.0f, 0.01f, 30.0f, 12.5f));
    t.push_back(floatParam("grainScatter", "Scatter", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    t.push_back(floatParam("grainPitch", "Pitch (st)", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    t.push_back(floatParam("grainPitchSpread", "Pitch Spread (st)", 0.0f, 24.0f, 0.1f, 1.0f, 0.0f));
    t.push_back(floatParam("grainDrive", "Drive", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    t.push_back(floatParam("grainMix", "Grain Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    t.push_back(floatParam("grainRevProb", "Reverse Probability (%)", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f));
    t.push_back(boolParam("grainFreeze", "Freeze", false));
    t.push_back(boolParam("grainSync", "BPM Sync", false));
    t.push_back(choiceParam("grainDiv", "Division", ChoiceList::Divisions, 2));
    t.push_back(boolParam("gateOn", "Gate On", false));
    t.push_back(floatParam("gateDepth", "Gate Depth", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f));
    t.push_back(floatParam("gateAttack", "Gate Attack", 0.0f, 0.49f, 0.01f, 1.0f, 0.05f));
    t.push_back(floatParam("gateRelease", "Gate Release", 0.0f, 0.49f, 0.01f, 1.0f, 0.05f));
    t.push_back(floatParam("gatePhase", "Gate Phase", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    t.push_back(choiceParam("gateDiv", "Gate Division", ChoiceList::Divisions, 2));
    t.push_back(floatParam("feedbackAmt", "Bleed", 0.0f, 0.9f, 0.01f, 1.0f, 0.0f));
    t.push_back(boolParam("lfoOn", "LFO On", false));
    t.push_back(floatParam("lfoRate", "LFO Rate (Hz)", 0.01f, 20.0f, 0.01f, 0.4f, 0.5f));
    t.push_back(choiceParam("lfoShape", "LFO Shape", ChoiceList::LfoShapes, 0));
    t.push_back(boolParam("lfoSync", "LFO Sync", false));
    t.push_back(choiceParam("lfoDiv", "LFO Division", ChoiceList::Divisions, 4));

    for (const auto& target : kLfoTargets)
    {
        t.push_back(floatParam("", "", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
        t.back().baseId = juce::String("lfoD_") + target.key;
        t.back().nameSuffix = juce::String("LFO Depth ") + target.label;
        t.push_back(floatParam("", "", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
        t.back().baseId = juce::String("lfoP_") + target.key;
        t.back().nameSuffix = juce::String("LFO Phase ") + target.label;
    }

    for (int target : kLfoMultOrder)
    {
        const auto& info = kLfoTargets[(size_t) target];
        t.push_back(centredParam("", "", 0.0f, 64.0f, 0.001f, 1.0f, 1.0f));
        t.back().baseId = juce::String("lfoM_") + info.key;
        t.back().nameSuffix = juce::String("LFO Mult ") + info.label;
    }

    jassert((int) t.size() == kNumBandParams);
    return t;
}
} // namespace

const std::vector<BandParamSpec>& bandParameterTable()
{
    static const std::vector<BandParamSpec> table = buildBandTable();
    return table;
}

juce::String bandParamId(int paramIndex, int band)
{
    return bandParameterTable()[(size_t) paramIndex].baseId + juce::String(band);
}

juce::String bandParamName(int paramIndex, int band)
{
    return juce::String(kBandNames[(size_t) band]) + " " +
           bandParameterTable()[(size_t) paramIndex].nameSuffix;
}

juce::StringArray choiceLabels(ChoiceList list)
{
    juce::StringArray labels;
    if (list == ChoiceList::Divisions)
        for (auto* s : kDivisionNames)
            labels.add(s);
    else if (list == ChoiceList::LfoShapes)
        for (auto* s : kLfoShapeNames)
            labels.add(s);
    return labels;
}

juce::NormalisableRange<float> rangeFor(const BandParamSpec& entry)
{
    juce::NormalisableRange<float> range(entry.minimum, entry.maximum, entry.step, entry.skew);
    if (entry.skewCentre > 0.0f)
        range.setSkewForCentre(entry.skewCentre);
    return range;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto& table = bandParameterTable();

    for (int b = 0; b < kNumBands; ++b)
    {
        for (int i = 0; i < kNumBandParams; ++i)
        {
            const auto& entry = table[(size_t) i];
            const juce::ParameterID id{bandParamId(i, b), 0};
            const auto name = bandParamName(i, b);
            const float def = entry.defaults[(size_t) b];

            switch (entry.type)
            {
                case ParamType::Float:
                    layout.add(std::make_unique<juce::AudioParameterFloat>(id, name, rangeFor(entry), def));
                    break;
                case ParamType::Bool:
                    layout.add(std::make_unique<juce::AudioParameterBool>(id, name, def >= 0.5f));
                    break;
                case ParamType::Choice:
                    layout.add(std::make_unique<juce::AudioParameterChoice>(
                        id, name, choiceLabels(entry.choices), (int) def));
                    break;
            }
        }
    }

    for (const auto& g : kGlobalParams)
    {
        const juce::ParameterID id{g.id, 0};
        if (g.type == ParamType::Bool)
            layout.add(std::make_unique<juce::AudioParameterBool>(id, g.name, g.defaultValue >= 0.5f));
        else
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                id, g.name, juce::NormalisableRange<float>(g.minimum, g.maximum, g.step), g.defaultValue));
    }

    return layout;
}

juce::StringArray allParameterIds()
{
    juce::StringArray ids;
    for (int b = 0; b < kNumBands; ++b)
        for (int i = 0; i < kNumBandParams; ++i)
            ids.add(bandParamId(i, b));
    for (const auto& g : kGlobalParams)
        ids.add(g.id);
    return ids;
}
} // namespace mw
