/*
 * Builds the band and global parameter tables, once each, and derives the plug-in's parameter
 * layout, IDs, names and value formats from them. Each row starts from a maker that sets its range
 * and defaults. Chained calls then say which settings member the engine reads, where the editor
 * shows it and its help text. A Placer puts each row at its enumerated position and asserts that
 * every position is filled exactly once. createParameterLayout walks bands (outer) by rows
 * (inner), then the globals, giving each new parameter the next mirror slot; allParameterIds lists
 * IDs in that same order.
 */
#include "core/Parameters.h"

#include <algorithm>
#include <cmath>

namespace mw
{
namespace
{
using S = layout::StripSlot;

// skew is passed straight to NormalisableRange: 1 is linear, and values below 1 give more travel
// to the low end.
ParamValues floatValues(float minimum, float maximum, float step, float skew)
{
    ParamValues v;
    v.type = ParamType::Float;
    v.minimum = minimum;
    v.maximum = maximum;
    v.step = step;
    v.skew = skew;
    return v;
}

// A float whose skew puts `centre` at the middle of its range.
ParamValues centredValues(float minimum, float maximum, float step, float centre)
{
    // The skew of 1 is only a placeholder; rangeFor replaces it with setSkewForCentre whenever
    // skewCentre is above zero.
    auto v = floatValues(minimum, maximum, step, 1.0f);
    v.skewCentre = centre;
    return v;
}

ParamValues boolValues()
{
    ParamValues v;
    v.type = ParamType::Bool;
    return v;
}

ParamValues choiceValues(ChoiceList list)
{
    ParamValues v;
    v.type = ParamType::Choice;
    v.choices = list;
    return v;
}

// A band row as the table below writes it: the range and defaults from its maker, then where the
// engine reads it, where the strip shows it and its help text.
struct Row
{
    BandParamRow param;

    // The overload is chosen by the member's type, and each one sets a different engine pointer.
    // ParameterHandles checks number first, then toggle, then choice, so a row that set two of
    // them would be read by the first.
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
    // The row names a whole PerTarget array plus one target; ParameterHandles reads the single
    // element at that target.
    Row& reads(PerTarget<float> BandSettings::*field, LfoTarget target)
    {
        param.engine.perTarget = field;
        param.engine.target = target;
        return *this;
    }
    // The caption defaults to empty; the division and shape boxes below pass none.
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

Row bandRow(const juce::String& id, const juce::String& suffix, const ParamValues& values,
            const std::array<float, kNumBands>& defaults)
{
    Row r;
    // Assigning through the ParamValues base copies only the range and type members into the row;
    // ID, suffix and defaults are set after it.
    static_cast<ParamValues&>(r.param) = values;
    r.param.baseId = id;
    r.param.nameSuffix = suffix;
    r.param.defaults = defaults;
    return r;
}

std::array<float, kNumBands> everyBand(float value)
{
    std::array<float, kNumBands> defaults{};
    defaults.fill(value);
    return defaults;
}

Row floatParam(const juce::String& id, const juce::String& suffix, float minimum, float maximum, float step,
               float skew, float defaultValue)
{
    return bandRow(id, suffix, floatValues(minimum, maximum, step, skew), everyBand(defaultValue));
}

Row centredParam(const juce::String& id, const juce::String& suffix, float minimum, float maximum, float step,
                 float centre, float defaultValue)
{
    return bandRow(id, suffix, centredValues(minimum, maximum, step, centre), everyBand(defaultValue));
}

Row boolParam(const juce::String& id, const juce::String& suffix, bool defaultValue)
{
    // A switch's default is kept as 1 or 0, and makeParameter reads it back with >= 0.5.
    return bandRow(id, suffix, boolValues(), everyBand(defaultValue ? 1.0f : 0.0f));
}

Row choiceParam(const juce::String& id, const juce::String& suffix, ChoiceList list, int defaultIndex)
{
    // A choice's default is stored as its index in float form; makeParameter casts it back to int.
    return bandRow(id, suffix, choiceValues(list), everyBand((float) defaultIndex));
}

// Puts each row at its position; a position left without a row keeps an empty ID, on which the
// layout's and the parameter tests' checks fail.
template <typename Table, typename Built>
struct Placer
{
    Table& table;
    // Initialised from table.size(), which works only because table is declared first and so is
    // bound before this member is built.
    std::vector<bool> placed = std::vector<bool>(table.size(), false);

    // position is not range-checked; it must be below the table's size.
    void operator()(int position, Built row)
    {
        jassert(!placed[(size_t) position]); // two rows at one position
        table[(size_t) position] = std::move(row.param);
        placed[(size_t) position] = true;
    }
    bool complete() const
    {
        return std::all_of(placed.begin(), placed.end(), [](bool p) { return p; });
    }
};

std::vector<BandParamRow> buildBandTable()
{
    using namespace BandParam;
    using B = BandSettings;
    using C = StripControl;
    std::vector<BandParamRow> t((size_t) kNumBandParams);
    // Each call places its row by its BandParam position, so the order of the calls does not
    // decide a row's index. bandCenter alone takes a separate default per band, from
    // kDefaultBandCentresHz; every other row uses everyBand.
    Placer<std::vector<BandParamRow>, Row> put{t};

    // clang-format off
    put(bandCenter, bandRow("bandCenter", "Center", floatValues(20.0f, 20000.0f, 1.0f, 0.4f),
                            kDefaultBandCentresHz)
        .reads(&B::center).shows(S::center, C::knob, "Center")
        .help("CENTER - this band's filter center frequency."));
    // A skew of 0.5 gives the low widths more of the control's travel.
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
    // A skew centred at 30 gr/s puts 30 at the middle of the 0.5 to 500 range; the default is
    // 12.5.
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
    // Kept in percent, from 0 to 100, not as a 0 to 1 fraction.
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
    // The default is index 2 into the division labels that choiceLabels returns.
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
    // The ID says feedbackAmt, but the engine member is bleed and the displayed name is "Bleed";
    // the value is capped at 0.9.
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
    // Unlike the two other division choices, this one defaults to index 4.
    put(lfoDiv, choiceParam("lfoDiv", "LFO Division", ChoiceList::Divisions, 4)
        .reads(&B::lfoDiv).shows(S::lfoDiv, C::divisionBox)
        .help("DIV - the rhythmic division used when the LFO is synced."));
    // clang-format on

    // Each LFO target: its depth and phase, then after all the pairs its rate multiplier. The
    // target matrix shows them, with the target's own help.
    for (int k = 0; k < kNumLfoTargets; ++k)
    {
        const auto target = (LfoTarget) k;
        // info.key goes into each ID after a prefix, and bandParamId later appends the band
        // number.
        const auto& info = kModulationTargets[target];
        put(lfoDepth(k), floatParam(juce::String("lfoD_") + info.key, juce::String("LFO Depth ") + info.label,
                                    0.0f, 1.0f, 0.01f, 1.0f, 0.0f)
                             .reads(&B::lfoDepth, target));
        put(lfoPhase(k), floatParam(juce::String("lfoP_") + info.key, juce::String("LFO Phase ") + info.label,
                                    0.0f, 1.0f, 0.01f, 1.0f, 0.0f)
                             .reads(&B::lfoPhase, target));
        // The multiplier runs from 0 to 64, with a skew that puts its default of 1 at the middle
        // of its travel.
        put(lfoMult(k), centredParam(juce::String("lfoM_") + info.key, juce::String("LFO Mult ") + info.label,
                                     0.0f, 64.0f, 0.001f, 1.0f, 1.0f)
                            .reads(&B::lfoMult, target));
    }

    // Any position that was never placed keeps a default row with an empty ID.
    jassert(put.complete());
    return t;
}

// A global row as the table below writes it, like a band row: then where it is read, where the
// master row shows it and its help text.
struct GlobalRow
{
    GlobalParamRow param;

    GlobalRow& reads(float GlobalSettings::*field)
    {
        param.engine.number = field;
        return *this;
    }
    GlobalRow& reads(bool GlobalSettings::*field)
    {
        param.engine.toggle = field;
        return *this;
    }
    GlobalRow& shows(layout::MasterSlot slot, MasterControl control, const char* caption)
    {
        param.master = {slot, control, caption};
        return *this;
    }
    GlobalRow& help(const juce::String& text)
    {
        param.help = text;
        return *this;
    }
};

// A global has only one instance, so it takes a single default instead of one per band.
GlobalRow globalRow(const juce::String& id, const juce::String& name, const ParamValues& values,
                    float defaultValue)
{
    GlobalRow r;
    static_cast<ParamValues&>(r.param) = values;
    r.param.id = id;
    r.param.name = name;
    r.param.defaultValue = defaultValue;
    return r;
}

std::vector<GlobalParamRow> buildGlobalTable()
{
    using namespace GlobalParam;
    using G = GlobalSettings;
    using M = layout::MasterSlot;
    using C = MasterControl;
    std::vector<GlobalParamRow> t((size_t) kNumGlobalParams);
    Placer<std::vector<GlobalParamRow>, GlobalRow> put{t};

    // clang-format off
    put(dryIn, globalRow("dryIn", "In", floatValues(-48.0f, 12.0f, 0.1f, 1.0f), 0.0f)
        .reads(&G::inputGainDb).shows(M::in, C::slider, "IN")
        .help("IN - input gain before the band filters."));
    put(masterMix, globalRow("masterMix", "Mix", floatValues(0.0f, 1.0f, 0.01f, 1.0f), 1.0f)
        .reads(&G::mix).shows(M::mix, C::slider, "MIX")
        .help("MIX - wet/dry blend of the whole granular effect."));
    put(masterOut, globalRow("masterOut", "Out", floatValues(-48.0f, 12.0f, 0.1f, 1.0f), 0.0f)
        .reads(&G::outputGainDb).shows(M::out, C::slider, "OUT")
        .help("OUT - final output level after the band sum."));
    // A default of 1.0 means the limiter starts on, since makeParameter tests >= 0.5.
    put(limiterOn, globalRow("limiterOn", "Limiter On", boolValues(), 1.0f)
        .reads(&G::limiterOn).shows(M::limit, C::toggle, "LIMIT")
        .help("LIMIT - zero-latency soft-clip ceiling on each band's output (also tames what's fed into "
              "cross-band feedback). Off passes each band's raw, uncapped peaks."));
    // clang-format on

    jassert(put.complete());
    return t;
}
} // namespace

const std::vector<BandParamRow>& bandParameterTable()
{
    // A function-local static: built on the first call, with initialisation that C++ makes
    // thread-safe, and alive until the program ends.
    static const std::vector<BandParamRow> table = buildBandTable();
    return table;
}

const std::vector<GlobalParamRow>& globalParameterTable()
{
    static const std::vector<GlobalParamRow> table = buildGlobalTable();
    return table;
}

juce::String bandParamId(int paramIndex, int band)
{
    // The band number is appended without a separator: row "bandGain" for band 3 gives
    // "bandGain3". Neither index is range-checked.
    return bandParameterTable()[(size_t) paramIndex].baseId + juce::String(band);
}

juce::String bandParamName(int paramIndex, int band)
{
    // The band's display name, a space, then the row's suffix.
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
    // A list other than these two gives no labels.
    return labels;
}

// skewCentre > 0 overrides values.skew; centred rows passed 1 only as a placeholder.
juce::NormalisableRange<float> rangeFor(const ParamValues& values)
{
    juce::NormalisableRange<float> range(values.minimum, values.maximum, values.step, values.skew);
    if (values.skewCentre > 0.0f)
        range.setSkewForCentre(values.skewCentre);
    return range;
}

int valueDecimals(float step)
{
    // A whole step shows whole numbers; otherwise as many decimals as the step has, at most seven.
    if (step == 0.0f)
        return 7;
    // Whole steps such as 1 show no decimals.
    if (juce::approximatelyEqual(std::abs(step - std::floor(step)), 0.0f))
        return 0;
    int decimals = 7;
    // Scales the step to seven decimal places and drops one decimal for each trailing zero. For
    // 0.01: round(0.01 × 10^7) = 100000, five zeros, so 7 - 5 = 2 decimals. For 0.001: 10000, so
    // 3.
    for (int v = std::abs(juce::roundToInt((double) step * 1.0e7)); v % 10 == 0 && decimals > 0; v /= 10)
        --decimals;
    return decimals;
}

namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter(std::atomic<float>& slot, const juce::String& id,
                                                          const juce::String& name, const ParamValues& values,
                                                          float defaultValue)
{
    // Every parameter gets version 0 of its ID.
    const juce::ParameterID parameterId{id, 0};
    switch (values.type)
    {
        case ParamType::Float:
        {
            const int decimals = valueDecimals(values.step);
            auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
                [decimals](float value, int length) {
                    const juce::String text(value, decimals);
                    // A positive length from the host cuts the text to that many characters; 0
                    // means no limit.
                    return length > 0 ? text.substring(0, length) : text;
                });
            return std::make_unique<MirroredFloat>(slot, parameterId, name, rangeFor(values), defaultValue,
                                                   attributes);
        }
        case ParamType::Bool:
            return std::make_unique<MirroredBool>(slot, parameterId, name, defaultValue >= 0.5f);
        case ParamType::Choice:
            return std::make_unique<MirroredChoice>(slot, parameterId, name, choiceLabels(values.choices),
                                                    (int) defaultValue);
    }
    // Reached only for a type outside the three cases; the caller then receives a null pointer.
    jassertfalse;
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(ParameterMirror& mirror)
{
    // mirror.slot does not check its index, so this assert is what keeps slots++ inside the array.
    static_assert(kNumParameters <= ParameterMirror::kSlots, "one mirror slot per parameter");
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    int slots = 0;
    // Slots are handed out in creation order: band b, row i takes slot b × kNumBandParams + i, and
    // the globals follow after all the bands.
    const auto next = [&]() -> std::atomic<float>& { return mirror.slot(slots++); };

    const auto& bands = bandParameterTable();
    for (int b = 0; b < kNumBands; ++b)
        for (int i = 0; i < kNumBandParams; ++i)
        {
            const auto& row = bands[(size_t) i];
            layout.add(
                makeParameter(next(), bandParamId(i, b), bandParamName(i, b), row, row.defaults[(size_t) b]));
        }
    // The globals come after every band, matching the order in allParameterIds.
    for (const auto& row : globalParameterTable())
        layout.add(makeParameter(next(), row.id, row.name, row, row.defaultValue));
    return layout;
}

juce::StringArray allParameterIds()
{
    juce::StringArray ids;
    // Same order as createParameterLayout: every row of band 0, then band 1 and so on, then the
    // globals.
    for (int b = 0; b < kNumBands; ++b)
        for (int i = 0; i < kNumBandParams; ++i)
            ids.add(bandParamId(i, b));
    for (const auto& row : globalParameterTable())
        ids.add(row.id);
    return ids;
}
} // namespace mw
