#pragma once

namespace mw
{
// What hover help says about the editor's controls. The controls of parameters (the band strips',
// the master row's) take theirs from the parameter model's rows.
namespace help
{
inline constexpr const char* kTitle = "Mottlewisp - stereo 4-band multiband granular processor.";
inline constexpr const char* kLogo = "QUIVEN - manufacturer branding.";

// The header, the section headers and the spectrum display.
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
inline constexpr const char* kSpectrumToggle =
    "Toggle the spectrum display between full and condensed height.";
inline constexpr const char* kBandsHeader =
    "Click to collapse or expand the BANDS core (filter + grain controls) for all four bands.";
inline constexpr const char* kGateHeader = "Click to collapse or expand the GATE section for all four bands.";
inline constexpr const char* kLfoHeader = "Click to collapse or expand the LFO section for all four bands.";
inline constexpr const char* kSpectrum = "Real-time spectrum analyzer with draggable band regions.";

// Added to what a band parameter's row says when MIDI learn can bind its control.
inline constexpr const char* kMidiSuffix = " Right-click to assign MIDI CC.";

// The target matrix: each row's controls say what their target's text says, followed by the
// control's own words.
inline constexpr const char* kDepthSuffix = " DEPTH knob - right-click to assign MIDI CC.";
inline constexpr const char* kPhaseSuffix =
    " PHASE knob (this target's own phase offset within the LFO cycle) - right-click to assign MIDI CC.";
inline constexpr const char* kMultSuffix = " MULT field - rate multiplier for this target only, 0-64x this "
                                           "LFO's rate (0 = no modulation). Type a decimal "
                                           "(\"0.25\") or a fraction (\"1/4\").";
} // namespace help
} // namespace mw
