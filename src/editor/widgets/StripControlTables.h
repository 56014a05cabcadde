#pragma once

#include "core/Parameters.h"
#include "editor/widgets/BandStripLayout.h"

#include <array>
#include <vector>

// What a band strip shows, as data. The controls of the band's parameters come from the
// parameter model: each band parameter's row names the slot and the control it is shown with.
// The rest of the strip (the band's name, the block titles, captions, the LFO shape's preview)
// is listed here.
namespace mw::strip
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

// Knobs and the rate slider take part in MIDI learn: their right-click menu binds a controller.
constexpr bool isMidiLearnable(ControlKind kind) noexcept
{
    return kind == ControlKind::knob || kind == ControlKind::rateSlider;
}

struct ControlRow
{
    layout::StripSlot slot;
    ControlKind kind;
    const char* text = "";  // caption, button text or label; empty for none
    int parameter = -1;     // the band parameter it shows (BandParam position), or -1
    juce::String help = {}; // hover help, as the control shows it; empty for none
};

using S = layout::StripSlot;
using K = ControlKind;

// The parts of the strip that are not a parameter's own control.
inline const std::array<ControlRow, 11>& furniture()
{
    static const std::array<ControlRow, 11> rows{{
        {S::name, K::bandName, "", -1, "Band name."},
        {S::grainDivCaption, K::caption, "DIV"},
        {S::gateTitle, K::title, "--- GATE ---"},
        {S::gateDivCaption, K::caption, "DIV"},
        {S::lfoTitle, K::title, "--- LFO ---"},
        {S::preview, K::shapePreview, "", BandParam::lfoShape, "Live preview of the selected LFO shape."},
        {S::rateCaption, K::caption, "HZ"},
        {S::lfoDivCaption, K::caption, "DIV"},
        {S::depthHeader, K::caption, "DEPTH"},
        {S::phaseHeader, K::caption, "PHASE"},
        {S::multHeader, K::caption, "MULT"},
    }};
    return rows;
}

// The three blocks of a strip and their slots, first to last.
enum class Block
{
    band,
    gate,
    lfo
};

struct SlotRange
{
    S first, last;
};

constexpr SlotRange slotsOf(Block block) noexcept
{
    switch (block)
    {
        case Block::band: return {S::name, S::grainDivCaption};
        case Block::gate: return {S::gateTitle, S::gatePhase};
        case Block::lfo: return {S::lfoTitle, S::multHeader};
    }
    return {S::name, S::name};
}

// A block's controls in slot order: in each slot the control of the parameter the model places
// there, or the part listed above.
std::vector<ControlRow> blockRows(Block block);
} // namespace mw::strip
