#pragma once

// Where the editor shows each control. The parameter model names the place of every parameter
// the editor shows, so the places are defined here, beneath the model and the editor.
namespace mw::layout
{
// Where each control of a band strip goes. Knobs also get a caption cell under them.
// clang-format off
enum class StripSlot : int
{
    // Band block.
    name, power, center, width, size, density, scatter, pitch, spread, drive, mix, gain, bleed, reverse,
    freeze, grainSync, grainDiv, grainDivCaption,
    // Gate block.
    gateTitle, gateSwitch, gateDiv, gateDivCaption, gateDepth, gateAttack, gateRelease, gatePhase,
    // LFO block, above the target matrix.
    lfoTitle, preview, rate, rateCaption, lfoSwitch, lfoSync, shape, lfoDiv, lfoDivCaption,
    depthHeader, phaseHeader, multHeader,
    count
};
// clang-format on

// Where each control of the master row in the footer goes, left to right: IN at the left end,
// OUT and LIMIT in the middle, MIX at the right end. Sliders also get a caption cell at their left.
enum class MasterSlot : int
{
    in,
    out,
    limit,
    mix,
    count
};
} // namespace mw::layout
