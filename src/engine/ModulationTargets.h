#pragma once

#include "engine/EngineMath.h"
#include "engine/EngineTypes.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace mw
{
// What a target's sweep does to the band value it moves.
enum class ModulationEffect
{
    offset,  // adds the sweep, in the value's own units
    factor,  // multiplies the value by 1 + sweep
    octaves, // multiplies the value by 2 ^ sweep
    cycle    // moves a position within the cycle by the sweep, wrapping into [0, 1)
};

// How a target's sweep is made of the LFO's value v, its depth d and the band's fade: v times d
// (d cubed where cubedDepth), then times scale and the fade, the fade first where
// fadeBeforeScale. A scale of 1 is exact in either order.
struct SweepForm
{
    float scale = 1.0f;
    bool fadeBeforeScale = false;
    bool cubedDepth = false;
};

// One LFO modulation target: its names in the parameter model and how the LFO's depth applies.
struct ModulationTarget
{
    LfoTarget target;
    const char* key;        // suffix of its parameter IDs: "lfoD_ctr", "lfoP_ctr", "lfoM_ctr"
    const char* label;      // its word in those parameters' names: "LFO Depth Center"
    int multiplierPosition; // position of its "lfoM_" parameter among the ten multipliers

    // The band value it moves. The size moved is the block's, synced to the tempo or free.
    float BandSettings::*value;
    // The sweep, in the effect's units, from the LFO's value v in [-1, 1], the target's depth d
    // and the band's on/off fade: how far full depth reaches (sweepOf). Each product is taken in
    // the reference's order for that target, which rounds differently from target to target (see
    // docs/engine.md, "Operand order").
    SweepForm sweep;
    ModulationEffect effect;
    float lowest, highest; // the modulated value is held within these, but for a cycle
};

// The targets, in the order of LfoTarget. The limits are the modulated parameters' own ranges.
// clang-format off
inline constexpr PerTarget<ModulationTarget> kModulationTargets{{{
    // Up to two octaves either way.
    {LfoTarget::ctr, "ctr", "Center", 0, &BandSettings::center, {2.0f, true}, ModulationEffect::octaves,
     20.0f, 20000.0f},
    // Up to 50 percentage points.
    {LfoTarget::wid, "wid", "Width", 1, &BandSettings::width, {50.0f, true}, ModulationEffect::offset,
     0.1f, 100.0f},
    // Full depth moves mix, scatter and drive over their whole range.
    {LfoTarget::mix, "mix", "Mix", 2, &BandSettings::mix, {}, ModulationEffect::offset, 0.0f, 1.0f},
    // Up to an octave in semitones.
    {LfoTarget::pit, "pit", "Pitch", 3, &BandSettings::pitch, {12.0f}, ModulationEffect::offset,
     -12.0f, 12.0f},
    {LfoTarget::sct, "sct", "Scatter", 4, &BandSettings::scatter, {}, ModulationEffect::offset, 0.0f, 1.0f},
    // Up to half a cycle either way.
    {LfoTarget::gph, "gph", "GatePhase", 7, &BandSettings::gatePhase, {0.5f}, ModulationEffect::cycle,
     0.0f, 1.0f},
    // A factor of 0 to 2 at full depth; the depth is cubed, so half depth gives only 0.875 to 1.125.
    {LfoTarget::siz, "siz", "Size", 5, &BandSettings::grainSizeMs, {1.0f, false, true},
     ModulationEffect::factor, 1.0f, 10000.0f},
    // A factor of 0 to 2 at full depth.
    {LfoTarget::den, "den", "Density", 6, &BandSettings::density, {}, ModulationEffect::factor, 0.5f, 500.0f},
    // Up to 100 percentage points.
    {LfoTarget::rev, "rev", "Reverse", 8, &BandSettings::reverseProbability, {100.0f},
     ModulationEffect::offset, 0.0f, 100.0f},
    {LfoTarget::drv, "drv", "Drive", 9, &BandSettings::drive, {}, ModulationEffect::offset, 0.0f, 1.0f},
}}};
// clang-format on

namespace detail
{
constexpr bool oneRowPerTarget() noexcept
{
    int multipliers[kEngineLfoTargets] = {};
    for (int k = 0; k < kEngineLfoTargets; ++k)
    {
        const auto& row = kModulationTargets[(std::size_t) k];
        if (toIndex(row.target) != k || row.key == nullptr || row.label == nullptr || row.value == nullptr ||
            row.multiplierPosition < 0 || row.multiplierPosition >= kEngineLfoTargets)
            return false;
        ++multipliers[row.multiplierPosition];
    }
    for (int count : multipliers)
        if (count != 1)
            return false;
    return true;
}
} // namespace detail

// A target added without its row, or rows out of order, or two targets at one multiplier
// position, stop the build here.
static_assert(detail::oneRowPerTarget(), "kModulationTargets needs one row per LfoTarget, in its order");

// The targets in the order of their multiplier parameters ("lfoM_"), where the gate phase comes
// after the density.
inline constexpr std::array<LfoTarget, kEngineLfoTargets> kTargetsByMultiplierPosition = [] {
    std::array<LfoTarget, kEngineLfoTargets> order{};
    for (const auto& row : kModulationTargets)
        order[(std::size_t) row.multiplierPosition] = row.target;
    return order;
}();

// The depth as a sweep's first product takes it.
inline float sweepDepth(const SweepForm& form, float d) noexcept
{
    return form.cubedDepth ? d * d * d : d;
}

// A target's sweep for the LFO value v, depth d and fade (see SweepForm).
inline float sweepOf(const SweepForm& form, float v, float d, float fade) noexcept
{
    const float moved = v * sweepDepth(form, d);
    return form.fadeBeforeScale ? (moved * fade) * form.scale : (moved * form.scale) * fade;
}

// fmod(x, 1) for x >= 0; exact, and for the range of a moved cycle position ([0, 3)) a
// subtraction.
inline float wrapUnit(float x) noexcept
{
    if (x < 1.0f && x >= 0.0f)
        return x;
    if (x >= 1.0f && x < 2.0f)
        return x - 1.0f;
    if (x >= 2.0f && x < 3.0f)
        return x - 2.0f;
    return std::fmod(x, 1.0f);
}

// The band value `value` moved as the target's effect says and held within its limits. change is
// the sweep, except for octaves, where it is the sweep's power of two (which the per-sample path
// takes from a vector kernel).
inline float applySweep(const ModulationTarget& row, float value, float change) noexcept
{
    switch (row.effect)
    {
        case ModulationEffect::offset: return limitTo(change + value, row.lowest, row.highest);
        case ModulationEffect::factor: return limitTo((change + 1.0f) * value, row.lowest, row.highest);
        case ModulationEffect::octaves: return limitTo(value * change, row.lowest, row.highest);
        // Whole cycles added before the wrap keep a position moved backwards positive.
        case ModulationEffect::cycle: return wrapUnit(change + value + 1.0f);
    }
    return value;
}

namespace detail
{
template <typename Body, int... k>
void forEachTargetOf(Body& body, std::integer_sequence<int, k...>)
{
    (body(std::integral_constant<LfoTarget, static_cast<LfoTarget>(k)>{}), ...);
}
} // namespace detail

// Calls body(std::integral_constant<LfoTarget, t>{}) for every target t in order, so that each
// target's code is compiled with its row known.
template <typename Body>
void forEachTarget(Body&& body)
{
    detail::forEachTargetOf(body, std::make_integer_sequence<int, kEngineLfoTargets>{});
}
} // namespace mw
