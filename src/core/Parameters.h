#pragma once

#include "core/Bands.h"
#include "core/ControlSlots.h"
#include "core/ParameterMirror.h"
#include "engine/EngineMath.h"
#include "engine/EngineTypes.h"
#include "engine/ModulationTargets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// The plug-in's parameters as data. Every parameter is one row of the band table or of the global
// table: its ID, name, range, defaults, how hosts show its value, where the engine reads it,
// where the editor shows it and what hover help says about it. The layout, the processor's
// handles and the engine's read, the strips' controls, the master row and their help texts, the
// tests and the tools all walk the same rows.
namespace mw
{
inline constexpr int kNumLfoTargets = kEngineLfoTargets;
inline constexpr int kNumDivisions = kDivisionCount;
inline constexpr int kNumLfoShapes = 6;

inline constexpr std::array<const char*, kNumDivisions> kDivisionNames{"1/1", "1/2",  "1/4",  "1/4T",
                                                                       "1/8", "1/8T", "1/16", "1/16T"};
inline constexpr std::array<const char*, kNumLfoShapes> kLfoShapeNames{"Sine", "Saw+", "Saw-",
                                                                       "Tri",  "Step", "Rand"};

// Positions of the per-band parameters within a band, in host order. Each row of the band table
// is put at its position, so the order of the rows is this order; a position without a row
// stops the table from being built.
namespace BandParam
{
enum : int
{
    bandCenter = 0,
    bandWidth,
    bandEnabled,
    bandGain,
    grainSize,
    grainDensity,
    grainScatter,
    grainPitch,
    grainPitchSpread,
    grainDrive,
    grainMix,
    grainRevProb,
    grainFreeze,
    grainSync,
    grainDiv,
    gateOn,
    gateDepth,
    gateAttack,
    gateRelease,
    gatePhase,
    gateDiv,
    feedbackAmt,
    lfoOn,
    lfoRate,
    lfoShape,
    lfoSync,
    lfoDiv,
    firstLfoDepth, // depth and phase alternate from here, one pair per target
    firstLfoMult = firstLfoDepth + 2 * kNumLfoTargets,
    count = firstLfoMult + kNumLfoTargets
};

constexpr int lfoDepth(int target)
{
    return firstLfoDepth + 2 * target;
}
constexpr int lfoPhase(int target)
{
    return firstLfoDepth + 2 * target + 1;
}
// The multipliers come in the order of the targets' multiplier positions (kModulationTargets),
// where the gate phase comes after the density.
constexpr int lfoMult(int target)
{
    return firstLfoMult + kModulationTargets[(size_t) target].multiplierPosition;
}
} // namespace BandParam

// Positions of the global parameters, which come after all the bands', in host order. Each row
// of the global table is put at its position, as the band rows are.
namespace GlobalParam
{
enum : int
{
    dryIn = 0,
    masterMix,
    masterOut,
    limiterOn,
    count
};
} // namespace GlobalParam

inline constexpr int kNumBandParams = BandParam::count;
inline constexpr int kNumGlobalParams = GlobalParam::count;
inline constexpr int kNumParameters = kNumBands * kNumBandParams + kNumGlobalParams;

enum class ParamType
{
    Float,
    Bool,
    Choice
};

enum class ChoiceList
{
    None,
    Divisions,
    LfoShapes
};

// The values a parameter takes: a float's range (minimum, maximum, step, skew), a switch, or a
// choice of one of the label lists. Hosts show a float with as many decimals as its step has.
struct ParamValues
{
    ParamType type = ParamType::Float;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.0f;
    float skew = 1.0f;
    float skewCentre = 0.0f; // > 0: the skew puts this value at the middle
    ChoiceList choices = ChoiceList::None;
};

// Where the engine reads a band parameter: a member of the band's settings (one of these set).
struct EngineField
{
    float BandSettings::*number = nullptr;
    bool BandSettings::*toggle = nullptr;
    int BandSettings::*choice = nullptr;
    PerTarget<float> BandSettings::*perTarget = nullptr; // the value of one LFO target
    LfoTarget target = LfoTarget::ctr;
};

// The control a band strip shows a parameter with.
enum class StripControl
{
    none,        // not in the strip's blocks (the LFO's targets are in the target matrix)
    knob,        // rotary knob with its caption under it; MIDI controllers can drive it
    toggle,      // a switch showing its caption
    divisionBox, // note division choice
    shapeBox,    // LFO shape choice
    rateSlider   // the LFO rate; MIDI controllers can drive it
};

struct StripPlace
{
    layout::StripSlot slot = layout::StripSlot::count;
    StripControl control = StripControl::none;
    const char* caption = ""; // a knob's caption or a switch's text
};

struct BandParamRow : ParamValues
{
    juce::String baseId;                     // the band's digit follows: "grainSize3"
    juce::String nameSuffix;                 // the band's name goes before: "High Grain Size (ms)"
    std::array<float, kNumBands> defaults{}; // by band; bool 0/1, choice index
    EngineField engine;
    StripPlace strip;
    // What hover help says about its control in the strip. Where MIDI controllers can drive the
    // control, the strip adds how to bind one.
    juce::String help;
};

// The global values, as the processor reads them once per block: the input gain it applies
// itself, and what it hands the engine.
struct GlobalSettings
{
    float inputGainDb = 0.0f;
    float mix = 0.0f; // the master dry/wet blend
    float outputGainDb = 0.0f;
    bool limiterOn = false; // the bands' soft limiter
};

// Where a global parameter is read: a member of the global settings (one of these set).
struct GlobalField
{
    float GlobalSettings::*number = nullptr;
    bool GlobalSettings::*toggle = nullptr;
};

// The control the master row shows a global parameter with.
enum class MasterControl
{
    none,   // not in the master row
    slider, // horizontal slider with its value box, its caption at its left
    toggle  // a switch showing its caption
};

struct MasterPlace
{
    layout::MasterSlot slot = layout::MasterSlot::count;
    MasterControl control = MasterControl::none;
    const char* caption = ""; // a slider's caption or a switch's text
};

struct GlobalParamRow : ParamValues
{
    juce::String id;
    juce::String name;
    float defaultValue = 0.0f; // bool 0/1
    GlobalField engine;
    MasterPlace master;
    juce::String help; // what hover help says about its control in the master row
};

// What the editor says about each LFO target, by target: the target matrix's row label and the
// hover help of the row's controls. (The matrix lists the targets in multiplier order.)
struct LfoTargetTexts
{
    const char* matrixLabel = nullptr;
    const char* help = nullptr;
};
inline constexpr std::array<LfoTargetTexts, kNumLfoTargets> kLfoTargetTexts{{
    {"CENTER", "CENTER - LFO modulation of this band's filter center frequency."},
    {"WIDTH", "WIDTH - LFO modulation of this band's filter bandwidth."},
    {"MIX", "MIX - LFO modulation of the granular wet/dry mix."},
    {"PITCH", "PITCH - LFO modulation of grain pitch."},
    {"SCATTER", "SCATTER - LFO modulation of grain scatter."},
    {"GT PHASE", "GT PHASE - LFO modulation of the gate's cycle phase."},
    {"SIZE", "SIZE - LFO modulation of grain size."},
    {"DENSITY", "DENSITY - LFO modulation of grain spawn rate."},
    {"REVERSE", "REVERSE - LFO modulation of the per-grain reverse probability."},
    {"DRIVE", "DRIVE - LFO modulation of grain drive/saturation."},
}};
static_assert(kLfoTargetTexts.back().help != nullptr, "every LFO target has its texts");

// The per-band parameters, in host order within a band.
const std::vector<BandParamRow>& bandParameterTable();
// The global parameters, in host order.
const std::vector<GlobalParamRow>& globalParameterTable();

// "grainSize" of band 3 is "grainSize3".
juce::String bandParamId(int paramIndex, int band);
juce::String bandParamName(int paramIndex, int band);

juce::StringArray choiceLabels(ChoiceList list);
juce::NormalisableRange<float> rangeFor(const ParamValues& values);
// How hosts show a float parameter's value: with as many decimals as its step has.
int valueDecimals(float step);

// The whole layout: band 0's parameters, then band 1's, 2's, 3's, then the globals, each
// keeping its value in the next slot of mirror, which must outlive them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout(ParameterMirror& mirror);

// Every parameter ID in host order.
juce::StringArray allParameterIds();
} // namespace mw
