#pragma once

// Where the band strip shows each control. The parameter model names the slot of every band
// parameter the strip shows, so the slots are defined here, beneath the model and the editor.
namespace mw::layout
{
// Where each control of a strip goes. Knobs also get a caption cell under them.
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
} // namespace mw::layout
