#pragma once

#include "Bank.h"
#include "Material.h"

#include <array>
#include <vector>

namespace mw::presets
{
// The cycles the level is folded onto, in beats, and their names in the report.
inline constexpr std::array<double, 4> kCycleBeats{1.0, 0.5, 0.3333, 0.25};
inline constexpr std::array<const char*, 4> kCycleNames{"1/4", "1/8", "1/8T", "1/16"};
// The fewer cycles the demo's regions are folded onto.
inline constexpr std::array<double, 3> kRegionCycleBeats{1.0, 0.3333, 0.25};
inline constexpr std::array<const char*, 3> kRegionCycleNames{"1/4", "1/8T", "1/16"};

// The numbers the designs are judged by, and the level vector that tells presets apart.
struct Measures
{
    // The demo, and the 1.5 s after it ends.
    double demoRms, demoPeak, demoSide, demoRiseFall, demoTail;
    std::array<double, 4> demoRegions, demoContrast;         // contrast by cycle, whole signal
    std::array<double, 4> demoRegionSides;                   // the side signal's level by region
    std::array<std::array<double, 4>, 3> demoRegionContrast; // [1/4, 1/8T, 1/16][region]
    // A steady chord for 10 s, then silence.
    std::array<double, 4> padRegions, padCentroidByBar, padCentroidByBeat;
    double padTail, frozenTail, padCentroidHz, padCentroidMove, padLevelMove, padWidth;
    double padLowLoudestPhase; // in the beat
    // A drum loop.
    double drumsRiseFall, drumsUpperRiseFall, drumsHighsChop;
    // Steady noise: [cycle][region].
    std::array<std::array<double, 4>, 4> noiseContrast;
    std::array<double, 4> noiseOpen16, noiseOpen8T; // per region, where in the cycle it is loudest
    // Sines.
    double bassHarmonics, toneSmear;

    // What the bank's test compares: the demo alone.
    std::vector<double> demoVector() const;
    std::vector<double> levelVector() const;
};

// The material rendered through the design (nullptr: the defaults), or with dry the material
// itself, measured.
Measures measure(const PresetDesign* design, const Material& m, bool dry);
} // namespace mw::presets
