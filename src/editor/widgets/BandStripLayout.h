#pragma once

#include "core/ControlSlots.h"
#include "engine/ModulationTargets.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace mw
{
// The band strip's layout arithmetic, apart from its components so it can be checked as a
// table. Coordinates are the strip's own; a strip is laid out for its full required height and
// the editor's column width (215 pixels; below 176 the fixed-size controls may overlap).
namespace layout
{
// The target matrix has a row per LFO target.
inline constexpr int kMatrixRows = (int) kModulationTargets.size();

// The strip's controls keep this far from its edges.
inline constexpr int kStripInset = 6;
// Each block leaves this much room above itself for the content's section header.
inline constexpr int kSectionHeaderHeight = 20;

// Value text boxes of the strip's sliders. A matrix knob's box is as wide as the knob, and a
// MULT field is nothing but its box.
inline constexpr int kKnobTextBoxWidth = 49;
inline constexpr int kKnobTextBoxHeight = 16;
inline constexpr int kMatrixKnobWidth = 48;
inline constexpr int kRateTextBoxWidth = 44;
inline constexpr int kRateTextBoxHeight = 16;
inline constexpr int kMultFieldWidth = 34;
inline constexpr int kMultFieldHeight = 20;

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

// Where the content puts its three section headers, from the strip's top edge, and how high the
// strip is, for the blocks that are open. Each open block adds what its rows take in
// layoutStrip; the band block's share also holds the inset above the strip's controls and the
// LFO block's the inset below them, so a strip with every block collapsed is its three header
// slots (60) and one with every block open 1356.
struct StripSections
{
    int bandsHeader = 0, gateHeader = 0, lfoHeader = 0, height = 0;
};

StripSections stripSections(const StripBlocks& open) noexcept;

// stripSections (...).height: 60, plus 404 for the band block, 125 for the gate block and 767
// for the LFO block when expanded.
int stripHeight(bool bandsExpanded, bool gateExpanded, bool lfoExpanded) noexcept;

StripLayout layoutStrip(int width, int height, const StripBlocks& blocks) noexcept;
} // namespace layout
} // namespace mw
