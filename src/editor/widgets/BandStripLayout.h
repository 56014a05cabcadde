#pragma once

#include "core/StripSlots.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace mw
{
// The band strip's layout arithmetic, apart from its components so it can be checked as a
// table. Coordinates are the strip's own; a strip is laid out for its full required height and
// the editor's column width (215 pixels; below 176 the fixed-size controls may overlap).
namespace layout
{
inline constexpr int kMatrixRows = 10;

struct StripCell
{
    juce::Rectangle<int> bounds, caption;
};

struct MatrixRowCells
{
    juce::Rectangle<int> label, depth, phase, mult;
};

struct StripBlocks
{
    bool bands = true, gate = true, lfo = true;
};

struct StripLayout
{
    // Empty for the controls of a collapsed block.
    std::array<StripCell, (size_t) StripSlot::count> cells{};
    std::array<MatrixRowCells, kMatrixRows> matrix{};
    // The panels behind the gate and LFO blocks; empty when collapsed.
    juce::Rectangle<int> gatePanel, lfoPanel;

    const StripCell& operator[](StripSlot slot) const { return cells[(size_t) slot]; }
    StripCell& operator[](StripSlot slot) { return cells[(size_t) slot]; }
};

// 60, plus 404 for the band block, 125 for the gate block and 767 for the LFO block when
// expanded: 1356 with everything open.
int stripHeight(bool bandsExpanded, bool gateExpanded, bool lfoExpanded) noexcept;

StripLayout layoutStrip(int width, int height, const StripBlocks& blocks) noexcept;
} // namespace layout
} // namespace mw
