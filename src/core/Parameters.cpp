#include "core/Parameters.h"

#include <algorithm>
#include <cmath>

namespace mw
{
namespace
{
using S = layout::StripSlot;

// A row as the table below writes it: the range and defaults from its maker, then where the
// engine reads it, where the strip shows it and its help text.
struct Row
{
    BandParamRow param;

    Row& reads(float BandSettings::*field)
    {
        param.engine.number = field;
        return *this;
    }
    Row& reads(bool BandSettings::*field)
    {
        param.engine.toggle = field;
        return *this;
    }
    Row& reads(int BandSettings::*field)
    {
        param.engine.choice = field;
        return *this;
    }
    Row& reads(PerTarget<float> BandSettings::*field, LfoTarget target)
    {
        param.engine.perTarget = field;
        param.engine.target = target;
        return *this;
    }
    Row& shows(S slot, StripControl control, const char* caption = "")
    {
        param.strip = {slot, control, caption};
        return *this;
    }
    Row& help(const juce::String& text)
    {
        param.help = text;
        return *this;
    }
};

Row floatParam(const char* id, const char* suffix, float minimum, float maximum, float step, float skew,
               float defaultValue)
{
    Row r;
    r.param.baseId = id;
    r.param.nameSuffix = suffix;
    r.param.type = ParamType::Float;
    r.param.minimum = minimum;
    r.param.maximum = maximum;
    r.param.step = step;
    r.param.skew = skew;
    r.param.defaults.fill(defaultValue);
    return r;
}

// A float whose skew puts `centre` at the middle of its range.
Row centredParam(const char* id, const char* suffix, float minimum, float maximum, float step, float centre,
                 float defaultValue)
{
    auto r = floatParam(id, suffix, minimum, maximum, step, 1.0f, defaultValue);
    r.param.skewCentre = centre;
    return r;
}

Row boolParam(const char* id, const char* suffix, bool defaultValue)
{
    Row r;
    r.param.baseId = id;
    r.param.nameSuffix = suffix;
    r.param.type = ParamType::Bool;
    r.param.defaults.fill(defaultValue ? 1.0f : 0.0f);
    return r;
}

Row choiceParam(const char* id, const char* suffix, ChoiceList list, int defaultIndex)
{
    Row r;
    r.param.baseId = id;
    r.param.nameSuffix = suffix;
    r.param.type = ParamType::Choice;
    r.param.choices = list;
    r.param.defaults.fill((float) defaultIndex);
    return r;
}

std::vector<BandParamRow> buildBandTable()
{
    using namespace BandParam;
    using B = BandSettings;
    using C = StripControl;
    std::vector<BandParamRow> t((size_t) kNumBandParams);
    std::array<bool, kNumBandParams> placed{};
    const auto put = [&](int position, Row row) {
        t[(size_t) position] = std::move(row.param);
        placed[(size_t) position] = true;
    };

    auto centre = floatParam("bandCenter", "Center", 20.0f, 20000.0f, 1.0f, 0.4f, 0.0f);
    centre.param.defaults = kDefaultBandCentresHz;
    // clang-format off
    put(bandCenter, centre.reads(&B::center).shows(S::center, C::knob, "Center")
        .help("CENTER - this band's filter center frequency."));
    put(bandWidth, floatParam("bandWidth", "Width (%)", 0.1f, 100.0f, 0.1f, 0.5f, 50.0f)
        .reads(&B::width).shows(S::width, C::knob, "BW %")
        .help("BW % - this band's filter bandwidth."));
    put(bandEnabled, boolParam("bandEnabled", "Enabled", true)
        .reads(&B::enabled).shows(S::power, C::toggle, "PWR")
        .help("PWR - enables or disables this band entirely."));
    put(bandGain, floatParam("bandGain", "Gain", -60.0f, 24.0f, 0.1f, 1.0f, 0.0f)
        .reads(&B::gainDb).shows(S::gain, C::knob, "Gain")
        .help("GAIN - this band's output level."));
    put(grainSize, floatParam("grainSize", "Grain Size (ms)", 1.0f, 10000.0f, 0.1f, 0.4f, 80.0f)
        .reads(&B::grainSizeMs).shows(S::size, C::knob, "Size")
        .help("SIZE - grain length."));
    put(grainDensity, centredParam("grainDensity", "Density (gr/s)", 0.5f, 500.0f, 0.01f, 30.0f, 12.5f)
        .reads(&B::density).shows(S::density, C::knob, "Density")
        .help("DENSITY - grain spawn rate in grains/second, independent of SIZE."));
    put(grainScatter, floatParam("grainScatter", "Scatter", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f)
        .reads(&B::scatter).shows(S::scatter, C::knob, "Scatter")
        .help("SCATTER - randomizes grain trigger timing for a smeared, granular texture."));
    put(grainPitch, floatParam("grainPitch", "Pitch (st)", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f)
        .reads(&B::pitch).shows(S::pitch, C::knob, "Pitch")
        .help("PITCH - grain playback pitch, in semitones."));
    put(grainPitchSpread, floatParam("grainPitchSpread", "Pitch Spread (st)", 0.0f, 24.0f, 0.1f, 1.0f, 0.0f)
        .reads(&B::pitchSpread).shows(S::spread, C::knob, "Spread")
        .help("SPREAD - randomizes each grain's pitch around PITCH."));
    put(grainDrive, floatParam("grainDrive", "Drive", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f)
        .reads(&B::drive).shows(S::drive, C::knob, "Drive")
        .help("DRIVE - saturation drive applied inside each grain."));
    put(grainMix, floatParam("grainMix", "Grain Mix", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f)
        .reads(&B::mix).shows(S::mix, C::knob, "Mix")
        .help("MIX - wet/dry blend of the granular engine for this band."));
    put(grainRevProb, floatParam("grainRevProb", "Reverse Probability (%)", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f)
        .reads(&B::reverseProbability).shows(S::reverse, C::knob, "Reverse")
        .help("REVERSE - probability (0-100%) that any given grain plays backwards; each grain rolls "
              "independently."));
    put(grainFreeze, boolParam("grainFreeze", "Freeze", false)
        .reads(&B::freeze).shows(S::freeze, C::toggle, "FRZ")
        .help("FRZ - freezes the grain buffer, looping the currently captured audio."));
    put(grainSync, boolParam("grainSync", "BPM Sync", false)
        .reads(&B::grainSync).shows(S::grainSync, C::toggle, "SYNC")
        .help("SYNC - locks grain SIZE to the host tempo via DIV instead of running free."));
    put(grainDiv, choiceParam("grainDiv", "Division", ChoiceList::Divisions, 2)
        .reads(&B::grainDiv).shows(S::grainDiv, C::divisionBox)
        .help("DIV - the rhythmic division used when SYNC is on."));
    put(gateOn, boolParam("gateOn", "Gate On", false)
        .reads(&B::gateOn).shows(S::gateSwitch, C::toggle, "GATE")
        .help("GATE - enables the stutter gate for this band."));
    put(gateDepth, floatParam("gateDepth", "Gate Depth", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f)
        .reads(&B::gateDepth).shows(S::gateDepth, C::knob, "Depth")
        .help("DEPTH - how far the gate ducks the signal."));
    put(gateAttack, floatParam("gateAttack", "Gate Attack", 0.0f, 0.49f, 0.01f, 1.0f, 0.05f)
        .reads(&B::gateAttack).shows(S::gateAttack, C::knob, "Attack")
        .help("ATTACK - gate open time."));
    put(gateRelease, floatParam("gateRelease", "Gate Release", 0.0f, 0.49f, 0.01f, 1.0f, 0.05f)
        .reads(&B::gateRelease).shows(S::gateRelease, C::knob, "Release")
        .help("RELEASE - gate close time."));
    put(gatePhase, floatParam("gatePhase", "Gate Phase", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f)
        .reads(&B::gatePhase).shows(S::gatePhase, C::knob, "Phase")
        .help("PHASE - offsets the gate cycle's start point within its division."));
    put(gateDiv, choiceParam("gateDiv", "Gate Division", ChoiceList::Divisions, 2)
        .reads(&B::gateDiv).shows(S::gateDiv, C::divisionBox)
        .help("DIV - the rhythmic division the gate cycles at."));
    put(feedbackAmt, floatParam("feedbackAmt", "Bleed", 0.0f, 0.9f, 0.01f, 1.0f, 0.0f)
        .reads(&B::bleed).shows(S::bleed, C::knob, "Bleed")
        .help("BLEED - feeds this band's output back into its own granular input."));
    put(lfoOn, boolParam("lfoOn", "LFO On", false)
        .reads(&B::lfoOn).shows(S::lfoSwitch, C::toggle, "ON")
        .help("ON - enables this band's LFO."));
    put(lfoRate, floatParam("lfoRate", "LFO Rate (Hz)", 0.01f, 20.0f, 0.01f, 0.4f, 0.5f)
        .reads(&B::lfoRate).shows(S::rate, C::rateSlider)
        .help("HZ - free-running LFO rate."));
    put(lfoShape, choiceParam("lfoShape", "LFO Shape", ChoiceList::LfoShapes, 0)
        .reads(&B::lfoShape).shows(S::shape, C::shapeBox)
        .help("SHAPE - the LFO waveform."));
    put(lfoSync, boolParam("lfoSync", "LFO Sync", false)
        .reads(&B::lfoSync).shows(S::lfoSync, C::toggle, "SYNC")
        .help("SYNC - locks the LFO rate to the host tempo via DIV instead of running free."));
    put(lfoDiv, choiceParam("lfoDiv", "LFO Division", ChoiceList::Divisions, 4)
        .reads(&B::lfoDiv).shows(S::lfoDiv, C::divisionBox)
        .help("DIV - the rhythmic division used when the LFO is synced."));
    // clang-format on

    // Each LFO target: its depth and phase, then after all the pairs its rate multiplier. The
    // target matrix shows them, with the target's own help.
    for (int k = 0; k < kNumLfoTargets; ++k)
    {
        const auto target = (LfoTarget) k;
        const auto& info = kModulationTargets[(size_t) k];
        put(lfoDepth(k), floatParam("", "", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f).reads(&B::lfoDepth, target));
        t[(size_t) lfoDepth(k)].baseId = juce::String("lfoD_") + info.key;
        t[(size_t) lfoDepth(k)].nameSuffix = juce::String("LFO Depth ") + info.label;
        put(lfoPhase(k), floatParam("", "", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f).reads(&B::lfoPhase, target));
        t[(size_t) lfoPhase(k)].baseId = juce::String("lfoP_") + info.key;
        t[(size_t) lfoPhase(k)].nameSuffix = juce::String("LFO Phase ") + info.label;
        put(lfoMult(k), centredParam("", "", 0.0f, 64.0f, 0.001f, 1.0f, 1.0f).reads(&B::lfoMult, target));
        t[(size_t) lfoMult(k)].baseId = juce::String("lfoM_") + info.key;
        t[(size_t) lfoMult(k)].nameSuffix = juce::String("LFO Mult ") + info.label;
    }

    // A position without a row keeps an empty ID: the parameter tests fail on it.
    jassert(std::all_of(placed.begin(), placed.end(), [](bool p) { return p; }));
    return t;
}
} // namespace

const std::vector<BandParamRow>& bandParameterTable()
{
    static const std::vector<BandParamRow> table = buildBandTable();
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

juce::NormalisableRange<float> rangeFor(const BandParamRow& entry)
{
    juce::NormalisableRange<float> range(entry.minimum, entry.maximum, entry.step, entry.skew);
    if (entry.skewCentre > 0.0f)
        range.setSkewForCentre(entry.skewCentre);
    return range;
}

int valueDecimals(float step)
{
    // A whole step shows whole numbers; otherwise as many decimals as the step has, at most seven.
    if (step == 0.0f)
        return 7;
    if (juce::approximatelyEqual(std::abs(step - std::floor(step)), 0.0f))
        return 0;
    int decimals = 7;
    for (int v = std::abs(juce::roundToInt((double) step * 1.0e7)); v % 10 == 0 && decimals > 0; v /= 10)
        --decimals;
    return decimals;
}

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat(std::atomic<float>& slot, const juce::ParameterID& id,
                                                     const juce::String& name,
                                                     juce::NormalisableRange<float> range, float defaultValue)
{
    const int decimals = valueDecimals(range.interval);
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
        [decimals](float value, int length) {
            const juce::String text(value, decimals);
            return length > 0 ? text.substring(0, length) : text;
        });
    return std::make_unique<MirroredFloat>(slot, id, name, range, defaultValue, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(ParameterMirror& mirror)
{
    static_assert(kNumParameters <= ParameterMirror::kSlots, "one mirror slot per parameter");
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto& table = bandParameterTable();
    int slots = 0;
    const auto next = [&]() -> std::atomic<float>& { return mirror.slot(slots++); };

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
                case ParamType::Float: layout.add(makeFloat(next(), id, name, rangeFor(entry), def)); break;
                case ParamType::Bool:
                    layout.add(std::make_unique<MirroredBool>(next(), id, name, def >= 0.5f));
                    break;
                case ParamType::Choice:
                    layout.add(std::make_unique<MirroredChoice>(next(), id, name, choiceLabels(entry.choices),
                                                                (int) def));
                    break;
            }
        }
    }

    for (const auto& g : kGlobalParams)
    {
        const juce::ParameterID id{g.id, 0};
        if (g.type == ParamType::Bool)
            layout.add(std::make_unique<MirroredBool>(next(), id, g.name, g.defaultValue >= 0.5f));
        else
            layout.add(makeFloat(next(), id, g.name,
                                 juce::NormalisableRange<float>(g.minimum, g.maximum, g.step),
                                 g.defaultValue));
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
