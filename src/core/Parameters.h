#pragma once

#include "engine/EngineMath.h"
#include "engine/EngineTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace mw
{
// The plug-in's parameter vocabulary. The per-band table is plain data: the layout, the
// processor's parameter handles, the tests and the tools all walk the same table.
inline constexpr int kNumBands = kEngineBands;
inline constexpr int kNumBandParams = 57;
inline constexpr int kNumGlobalParams = 4;
inline constexpr int kNumParameters = kNumBands * kNumBandParams + kNumGlobalParams; // 232
inline constexpr int kNumLfoTargets = kEngineLfoTargets;
inline constexpr int kNumDivisions = kDivisionCount;
inline constexpr int kNumLfoShapes = 6;

inline constexpr std::array<const char*, kNumBands> kBandNames{"Low", "LowMid", "HiMid", "High"};
inline constexpr std::array<const char*, kNumDivisions> kDivisionNames{"1/1", "1/2",  "1/4",  "1/4T",
                                                                       "1/8", "1/8T", "1/16", "1/16T"};
inline constexpr std::array<const char*, kNumLfoShapes> kLfoShapeNames{"Sine", "Saw+", "Saw-",
                                                                       "Tri",  "Step", "Rand"};

struct LfoTargetInfo
{
    const char* key;   // suffix of the target's parameter IDs
    const char* label; // word used in display names
};

inline constexpr std::array<LfoTargetInfo, kNumLfoTargets> kLfoTargets{{{"ctr", "Center"},
                                                                        {"wid", "Width"},
                                                                        {"mix", "Mix"},
                                                                        {"pit", "Pitch"},
                                                                        {"sct", "Scatter"},
                                                                        {"gph", "GatePhase"},
                                                                        {"siz", "Size"},
                                                                        {"den", "Density"},
                                                                        {"rev", "Reverse"},
                                                                        {"drv", "Drive"}}};

// The multiplier parameters list the targets in a different order: GatePhase comes after
// Density. kLfoMultOrder[i] is the target of the i-th multiplier parameter.
inline constexpr std::array<int, kNumLfoTargets> kLfoMultOrder{
    toIndex(LfoTarget::ctr), toIndex(LfoTarget::wid), toIndex(LfoTarget::mix), toIndex(LfoTarget::pit),
    toIndex(LfoTarget::sct), toIndex(LfoTarget::siz), toIndex(LfoTarget::den), toIndex(LfoTarget::gph),
    toIndex(LfoTarget::rev), toIndex(LfoTarget::drv)};

// Positions of the per-band parameters within a band, in host order.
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
constexpr int lfoMult(int target)
{
    for (int i = 0; i < kNumLfoTargets; ++i)
        if (kLfoMultOrder[(size_t) i] == target)
            return firstLfoMult + i;
    return -1;
}
} // namespace BandParam

static_assert(BandParam::count == kNumBandParams);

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

struct BandParamSpec
{
    juce::String baseId;
    juce::String nameSuffix;
    ParamType type = ParamType::Float;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.0f;
    float skew = 1.0f;
    float skewCentre = 0.0f;                 // > 0: the skew puts this value at the middle
    std::array<float, kNumBands> defaults{}; // by band; bool 0/1, choice index
    ChoiceList choices = ChoiceList::None;
};

struct GlobalParamSpec
{
    const char* id;
    const char* name;
    ParamType type;
    float minimum, maximum, step, defaultValue;
};

inline constexpr std::array<GlobalParamSpec, kNumGlobalParams> kGlobalParams{{
    {"dryIn", "In", ParamType::Float, -48.0f, 12.0f, 0.1f, 0.0f},
    {"masterMix", "Mix", ParamType::Float, 0.0f, 1.0f, 0.01f, 1.0f},
    {"masterOut", "Out", ParamType::Float, -48.0f, 12.0f, 0.1f, 0.0f},
    {"limiterOn", "Limiter On", ParamType::Bool, 0.0f, 1.0f, 1.0f, 1.0f},
}};

// The 57 per-band parameters, in host order within a band.
const std::vector<BandParamSpec>& bandParameterTable();

// "grainSize" of band 3 is "grainSize3".
juce::String bandParamId(int paramIndex, int band);
juce::String bandParamName(int paramIndex, int band);

juce::StringArray choiceLabels(ChoiceList list);
juce::NormalisableRange<float> rangeFor(const BandParamSpec& entry);

// The whole layout: band 0's parameters, then band 1's, 2's, 3's, then the four globals.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Every parameter ID in host order (232 entries).
juce::StringArray allParameterIds();
} // namespace mw
