/*
 * Describes the expected parameter list in two stages. It first lists one band's parameters as
 * ExpectedParam rows, then repeats them for four bands with numbered IDs and band-named display
 * names, and finally appends four global parameters. The per-band table holds 27 fixed rows plus
 * ten LFO depth, ten phase and ten mult rows, 57 in all; 57 × 4 + 4 gives the 232 entries. The
 * choice lists and target keys are shared constants that the tests can also compare against.
 */
#pragma once

#include <string>
#include <vector>

// The parameter set as the product defines it, written out independently of the code that
// builds the layout, so that tests compare the plug-in against the definition rather than
// against itself. Plain C++: also used by the host tests, which do not link the plug-in code.
namespace mw::testing
{
enum class Kind
{
    Float,
    Bool,
    Choice
};

struct ExpectedParam
{
    std::string baseId;
    std::string suffix;
    Kind kind;
    // Bool rows run 0 to 1 with step 1. Choice rows run from 0 to the choice count minus one, for
    // example 0 to 7 for the eight divisions.
    float minimum, maximum, step;
    float skew;   // ignored when centre > 0
    float centre; // > 0: the value that must sit at normalised 0.5
    // In plain units; for a Choice it is an index into choices, so grainDiv's 2 means "1/4".
    float defaultValue;
    // Filled only for Choice rows.
    std::vector<std::string> choices;
};

inline const std::vector<std::string> kExpectedDivisions{"1/1", "1/2",  "1/4",  "1/4T",
                                                         "1/8", "1/8T", "1/16", "1/16T"};
inline const std::vector<std::string> kExpectedShapes{"Sine", "Saw+", "Saw-", "Tri", "Step", "Rand"};
// Display-name prefixes; a band's index here is also the digit appended to its IDs.
inline const std::vector<std::string> kExpectedBandNames{"Low", "LowMid", "HiMid", "High"};
inline const float kExpectedCentres[] = {200.0f, 1000.0f, 5000.0f, 12000.0f};
// The LFO targets' keys in the engine's order, as the depth, phase and MULT IDs carry them.
inline const char* const kExpectedLfoTargetKeys[] = {"ctr", "wid", "mix", "pit", "sct",
                                                     "gph", "siz", "den", "rev", "drv"};

inline std::vector<ExpectedParam> expectedBandTable()
{
    // Each row gives: ID base, name suffix, kind, minimum, maximum, step, skew, centre, default
    // and choices. grainDensity has centre 30, so 30 gr/s sits at normalised 0.5 and its skew of 0
    // is ignored.
    std::vector<ExpectedParam> t{
        {"bandCenter", "Center", Kind::Float, 20, 20000, 1, 0.4f, 0, 200, {}},
        {"bandWidth", "Width (%)", Kind::Float, 0.1f, 100, 0.1f, 0.5f, 0, 50, {}},
        {"bandEnabled", "Enabled", Kind::Bool, 0, 1, 1, 1, 0, 1, {}},
        {"bandGain", "Gain", Kind::Float, -60, 24, 0.1f, 1, 0, 0, {}},
        {"grainSize", "Grain Size (ms)", Kind::Float, 1, 10000, 0.1f, 0.4f, 0, 80, {}},
        {"grainDensity", "Density (gr/s)", Kind::Float, 0.5f, 500, 0.01f, 0, 30, 12.5f, {}},
        {"grainScatter", "Scatter", Kind::Float, 0, 1, 0.01f, 1, 0, 0, {}},
        {"grainPitch", "Pitch (st)", Kind::Float, -12, 12, 0.1f, 1, 0, 0, {}},
        {"grainPitchSpread", "Pitch Spread (st)", Kind::Float, 0, 24, 0.1f, 1, 0, 0, {}},
        {"grainDrive", "Drive", Kind::Float, 0, 1, 0.01f, 1, 0, 0, {}},
        {"grainMix", "Grain Mix", Kind::Float, 0, 1, 0.01f, 1, 0, 0, {}},
        {"grainRevProb", "Reverse Probability (%)", Kind::Float, 0, 100, 0.1f, 1, 0, 0, {}},
        {"grainFreeze", "Freeze", Kind::Bool, 0, 1, 1, 1, 0, 0, {}},
        {"grainSync", "BPM Sync", Kind::Bool, 0, 1, 1, 1, 0, 0, {}},
        {"grainDiv", "Division", Kind::Choice, 0, 7, 1, 1, 0, 2, kExpectedDivisions},
        {"gateOn", "Gate On", Kind::Bool, 0, 1, 1, 1, 0, 0, {}},
        {"gateDepth", "Gate Depth", Kind::Float, 0, 1, 0.01f, 1, 0, 1, {}},
        {"gateAttack", "Gate Attack", Kind::Float, 0, 0.49f, 0.01f, 1, 0, 0.05f, {}},
        {"gateRelease", "Gate Release", Kind::Float, 0, 0.49f, 0.01f, 1, 0, 0.05f, {}},
        {"gatePhase", "Gate Phase", Kind::Float, 0, 1, 0.01f, 1, 0, 0, {}},
        {"gateDiv", "Gate Division", Kind::Choice, 0, 7, 1, 1, 0, 2, kExpectedDivisions},
        {"feedbackAmt", "Bleed", Kind::Float, 0, 0.9f, 0.01f, 1, 0, 0, {}},
        {"lfoOn", "LFO On", Kind::Bool, 0, 1, 1, 1, 0, 0, {}},
        {"lfoRate", "LFO Rate (Hz)", Kind::Float, 0.01f, 20, 0.01f, 0.4f, 0, 0.5f, {}},
        {"lfoShape", "LFO Shape", Kind::Choice, 0, 5, 1, 1, 0, 0, kExpectedShapes},
        {"lfoSync", "LFO Sync", Kind::Bool, 0, 1, 1, 1, 0, 0, {}},
        {"lfoDiv", "LFO Division", Kind::Choice, 0, 7, 1, 1, 0, 4, kExpectedDivisions},
    };

    const auto& keys = kExpectedLfoTargetKeys;
    // Parallel to keys by index; each label completes a display name such as "LFO Depth
    // GatePhase".
    const char* labels[] = {"Center",    "Width", "Mix",     "Pitch",   "Scatter",
                            "GatePhase", "Size",  "Density", "Reverse", "Drive"};
    // Depth and phase rows alternate per target: lfoD_ctr, lfoP_ctr, lfoD_wid, and so on.
    for (int k = 0; k < 10; ++k)
    {
        t.push_back({std::string("lfoD_") + keys[k],
                     std::string("LFO Depth ") + labels[k],
                     Kind::Float,
                     0,
                     1,
                     0.01f,
                     1,
                     0,
                     0,
                     {}});
        t.push_back({std::string("lfoP_") + keys[k],
                     std::string("LFO Phase ") + labels[k],
                     Kind::Float,
                     0,
                     1,
                     0.01f,
                     1,
                     0,
                     0,
                     {}});
    }

    // The multipliers list GatePhase after Density.
    const int multOrder[] = {0, 1, 2, 3, 4, 6, 7, 5, 8, 9};
    // The mult rows come out as …, sct, siz, den, gph, rev, drv. Each runs 0 to 64 with centre 1,
    // so a multiplier of 1 sits mid-travel, and each defaults to 1.
    for (int k : multOrder)
        t.push_back({std::string("lfoM_") + keys[k],
                     std::string("LFO Mult ") + labels[k],
                     Kind::Float,
                     0,
                     64,
                     0.001f,
                     0,
                     1,
                     1,
                     {}});
    return t;
}

// Every ID and display name in host order (232 entries).
inline std::vector<std::pair<std::string, std::string>> expectedIdsAndNames()
{
    std::vector<std::pair<std::string, std::string>> all;
    const auto table = expectedBandTable();
    // The band loop is outermost, so all 57 band-0 entries come before band 1. The ID appends the
    // digit directly (bandCenter0), and the name joins prefix and suffix with a space ("Low
    // Center").
    for (int b = 0; b < 4; ++b)
        for (const auto& e : table)
            all.emplace_back(e.baseId + std::to_string(b), kExpectedBandNames[(size_t) b] + " " + e.suffix);
    // The global parameters come after every band and carry no band number or prefix.
    all.emplace_back("dryIn", "In");
    all.emplace_back("masterMix", "Mix");
    all.emplace_back("masterOut", "Out");
    all.emplace_back("limiterOn", "Limiter On");
    return all;
}
} // namespace mw::testing
