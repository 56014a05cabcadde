#pragma once

#include "editor/widgets/BandStripLayout.h"

#include <array>

namespace mw
{
// What a band strip shows, as data: one row per control, in the order the strip creates them.
// A control is bound to the parameter named by its base ID followed by the band's digit.
namespace strip
{
enum class ControlKind
{
    bandName,    // the band's name in its accent
    title,       // a block title in the accent
    caption,     // dim text naming the control beside it
    knob,        // rotary knob with its caption under it; MIDI controllers can drive it
    toggle,      // a switch
    divisionBox, // note division choice
    shapeBox,    // LFO shape choice
    rateSlider,  // the LFO rate; MIDI controllers can drive it
    shapePreview // the LFO waveform preview
};

struct ControlRow
{
    layout::StripSlot slot;
    ControlKind kind;
    const char* text;   // caption, button text or label; empty for none
    const char* baseId; // empty for controls bound to no parameter
};

using S = layout::StripSlot;
using K = ControlKind;

inline constexpr std::array<ControlRow, 18> kBandBlock{{
    {S::name, K::bandName, "", ""},
    {S::power, K::toggle, "PWR", "bandEnabled"},
    {S::center, K::knob, "Center", "bandCenter"},
    {S::width, K::knob, "BW %", "bandWidth"},
    {S::size, K::knob, "Size", "grainSize"},
    {S::density, K::knob, "Density", "grainDensity"},
    {S::scatter, K::knob, "Scatter", "grainScatter"},
    {S::pitch, K::knob, "Pitch", "grainPitch"},
    {S::spread, K::knob, "Spread", "grainPitchSpread"},
    {S::drive, K::knob, "Drive", "grainDrive"},
    {S::mix, K::knob, "Mix", "grainMix"},
    {S::gain, K::knob, "Gain", "bandGain"},
    {S::bleed, K::knob, "Bleed", "feedbackAmt"},
    {S::reverse, K::knob, "Reverse", "grainRevProb"},
    {S::freeze, K::toggle, "FRZ", "grainFreeze"},
    {S::grainSync, K::toggle, "SYNC", "grainSync"},
    {S::grainDiv, K::divisionBox, "", "grainDiv"},
    {S::grainDivCaption, K::caption, "DIV", ""},
}};

inline constexpr std::array<ControlRow, 8> kGateBlock{{
    {S::gateTitle, K::title, "--- GATE ---", ""},
    {S::gateSwitch, K::toggle, "GATE", "gateOn"},
    {S::gateDiv, K::divisionBox, "", "gateDiv"},
    {S::gateDivCaption, K::caption, "DIV", ""},
    {S::gateDepth, K::knob, "Depth", "gateDepth"},
    {S::gateAttack, K::knob, "Attack", "gateAttack"},
    {S::gateRelease, K::knob, "Release", "gateRelease"},
    {S::gatePhase, K::knob, "Phase", "gatePhase"},
}};

// The LFO block above its target matrix.
inline constexpr std::array<ControlRow, 12> kLfoBlock{{
    {S::lfoTitle, K::title, "--- LFO ---", ""},
    {S::preview, K::shapePreview, "", "lfoShape"},
    {S::rate, K::rateSlider, "", "lfoRate"},
    {S::rateCaption, K::caption, "HZ", ""},
    {S::lfoSwitch, K::toggle, "ON", "lfoOn"},
    {S::lfoSync, K::toggle, "SYNC", "lfoSync"},
    {S::shape, K::shapeBox, "", "lfoShape"},
    {S::lfoDiv, K::divisionBox, "", "lfoDiv"},
    {S::lfoDivCaption, K::caption, "DIV", ""},
    {S::depthHeader, K::caption, "DEPTH", ""},
    {S::phaseHeader, K::caption, "PHASE", ""},
    {S::multHeader, K::caption, "MULT", ""},
}};

// The modulation target matrix, top to bottom: each row's depth, phase and MULT controls are
// bound to "lfoD_", "lfoP_" and "lfoM_" followed by the target's key and the band's digit.
struct MatrixRow
{
    const char* label;
    const char* key;
};

inline constexpr std::array<MatrixRow, layout::kMatrixRows> kMatrixRows{{
    {"CENTER", "ctr"},
    {"WIDTH", "wid"},
    {"MIX", "mix"},
    {"PITCH", "pit"},
    {"SCATTER", "sct"},
    {"SIZE", "siz"},
    {"DENSITY", "den"},
    {"GT PHASE", "gph"},
    {"REVERSE", "rev"},
    {"DRIVE", "drv"},
}};
} // namespace strip
} // namespace mw
