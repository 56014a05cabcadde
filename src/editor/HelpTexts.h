#pragma once

#include "editor/widgets/BandStripLayout.h"

#include <array>

namespace mw
{
// What hover help says about each control. The four band strips share their texts.
namespace help
{
inline constexpr const char* kTitle = "Mottlewisp - stereo 4-band multiband granular processor.";
inline constexpr const char* kLogo = "QUIVEN - manufacturer branding.";

// The header, the footer, the section headers and the spectrum display.
inline constexpr const char* kPresetBox = "Load a saved preset - click to open the list.";
inline constexpr const char* kSave = "Save the current settings as a named preset.";
inline constexpr const char* kDelete = "Delete the currently selected preset.";
inline constexpr const char* kReset = "Reset every parameter to its default value.";
inline constexpr const char* kHelpButton =
    "Toggle hover-help - while active, hovering any control shows a description here.";
inline constexpr const char* kUndo =
    "Undo the last edit (in-plugin - independent of host undo, so it also covers RESET and preset loads).";
inline constexpr const char* kRedo = "Redo the last undone edit.";
inline constexpr const char* kTempo =
    "Current host tempo. All BPM-sync features derive their timing from this value.";
inline constexpr const char* kIn = "IN - input gain before the band filters.";
inline constexpr const char* kOut = "OUT - final output level after the band sum.";
inline constexpr const char* kMix = "MIX - wet/dry blend of the whole granular effect.";
inline constexpr const char* kLimit =
    "LIMIT - zero-latency soft-clip ceiling on each band's output (also tames what's fed into cross-band "
    "feedback). Off passes each band's raw, uncapped peaks.";
inline constexpr const char* kSpectrumToggle =
    "Toggle the spectrum display between full and condensed height.";
inline constexpr const char* kBandsHeader =
    "Click to collapse or expand the BANDS core (filter + grain controls) for all four bands.";
inline constexpr const char* kGateHeader = "Click to collapse or expand the GATE section for all four bands.";
inline constexpr const char* kLfoHeader = "Click to collapse or expand the LFO section for all four bands.";
inline constexpr const char* kSpectrum = "Real-time spectrum analyzer with draggable band regions.";

struct StripHelp
{
    layout::StripSlot slot;
    const char* text;
};

using S = layout::StripSlot;

// Every control of a strip that has a text, in the order they are registered.
inline constexpr std::array<StripHelp, 29> kStrip{{
    {S::name, "Band name."},
    {S::power, "PWR - enables or disables this band entirely."},
    {S::center, "CENTER - this band's filter center frequency. Right-click to assign MIDI CC."},
    {S::width, "BW % - this band's filter bandwidth. Right-click to assign MIDI CC."},
    {S::size, "SIZE - grain length. Right-click to assign MIDI CC."},
    {S::density,
     "DENSITY - grain spawn rate in grains/second, independent of SIZE. Right-click to assign MIDI CC."},
    {S::scatter,
     "SCATTER - randomizes grain trigger timing for a smeared, granular texture. Right-click to assign "
     "MIDI CC."},
    {S::pitch, "PITCH - grain playback pitch, in semitones. Right-click to assign MIDI CC."},
    {S::spread, "SPREAD - randomizes each grain's pitch around PITCH. Right-click to assign MIDI CC."},
    {S::drive, "DRIVE - saturation drive applied inside each grain. Right-click to assign MIDI CC."},
    {S::mix, "MIX - wet/dry blend of the granular engine for this band. Right-click to assign MIDI CC."},
    {S::gain, "GAIN - this band's output level. Right-click to assign MIDI CC."},
    {S::bleed,
     "BLEED - feeds this band's output back into its own granular input. Right-click to assign MIDI CC."},
    {S::reverse, "REVERSE - probability (0-100%) that any given grain plays backwards; each grain rolls "
                 "independently. Right-click to assign MIDI CC."},
    {S::freeze, "FRZ - freezes the grain buffer, looping the currently captured audio."},
    {S::grainSync, "SYNC - locks grain SIZE to the host tempo via DIV instead of running free."},
    {S::grainDiv, "DIV - the rhythmic division used when SYNC is on."},
    {S::gateSwitch, "GATE - enables the stutter gate for this band."},
    {S::gateDiv, "DIV - the rhythmic division the gate cycles at."},
    {S::gateDepth, "DEPTH - how far the gate ducks the signal. Right-click to assign MIDI CC."},
    {S::gateAttack, "ATTACK - gate open time. Right-click to assign MIDI CC."},
    {S::gateRelease, "RELEASE - gate close time. Right-click to assign MIDI CC."},
    {S::gatePhase,
     "PHASE - offsets the gate cycle's start point within its division. Right-click to assign MIDI CC."},
    {S::lfoSwitch, "ON - enables this band's LFO."},
    {S::lfoSync, "SYNC - locks the LFO rate to the host tempo via DIV instead of running free."},
    {S::shape, "SHAPE - the LFO waveform."},
    {S::lfoDiv, "DIV - the rhythmic division used when the LFO is synced."},
    {S::rate, "HZ - free-running LFO rate. Right-click to assign MIDI CC."},
    {S::preview, "Live preview of the selected LFO shape."},
}};

// The target matrix: each row's text, followed directly by the suffix of the control.
inline constexpr std::array<const char*, layout::kMatrixRows> kMatrixTargets{
    "CENTER - LFO modulation of this band's filter center frequency.",
    "WIDTH - LFO modulation of this band's filter bandwidth.",
    "MIX - LFO modulation of the granular wet/dry mix.",
    "PITCH - LFO modulation of grain pitch.",
    "SCATTER - LFO modulation of grain scatter.",
    "SIZE - LFO modulation of grain size.",
    "DENSITY - LFO modulation of grain spawn rate.",
    "GT PHASE - LFO modulation of the gate's cycle phase.",
    "REVERSE - LFO modulation of the per-grain reverse probability.",
    "DRIVE - LFO modulation of grain drive/saturation.",
};
inline constexpr const char* kDepthSuffix = " DEPTH knob - right-click to assign MIDI CC.";
inline constexpr const char* kPhaseSuffix =
    " PHASE knob (this target's own phase offset within the LFO cycle) - right-click to assign MIDI CC.";
inline constexpr const char* kMultSuffix = " MULT field - rate multiplier for this target only, 0-64x this "
                                           "LFO's rate (0 = no modulation). Type a decimal "
                                           "(\"0.25\") or a fraction (\"1/4\").";
} // namespace help
} // namespace mw
