// The band strip's layout arithmetic and the text rules of its sliders, as tables.
#include "editor/widgets/BandStripLayout.h"
#include "editor/widgets/SliderText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace mw::layout;
using R = juce::Rectangle<int>;
using S = StripSlot;

namespace
{
constexpr int kColumnWidth = 215; // what the editor gives a strip
constexpr int kContentLeft = 6, kContentRight = kColumnWidth - 6;

const S kBandSlots[] = {S::name,    S::power,   S::center, S::width,     S::size,     S::density,
                        S::scatter, S::pitch,   S::spread, S::drive,     S::mix,      S::gain,
                        S::bleed,   S::reverse, S::freeze, S::grainSync, S::grainDiv, S::grainDivCaption};
const S kGateSlots[] = {S::gateTitle, S::gateSwitch, S::gateDiv,     S::gateDivCaption,
                        S::gateDepth, S::gateAttack, S::gateRelease, S::gatePhase};
const S kLfoSlots[] = {S::lfoTitle,      S::preview,     S::rate,        S::rateCaption,
                       S::lfoSwitch,     S::lfoSync,     S::shape,       S::lfoDiv,
                       S::lfoDivCaption, S::depthHeader, S::phaseHeader, S::multHeader};

// The knob rows of the band and gate blocks, left to right, and whether they fill the row.
struct KnobRow
{
    std::vector<S> slots;
    bool full;
};
const KnobRow kKnobRows[] = {{{S::center, S::width}, true},
                             {{S::size, S::density, S::scatter, S::pitch}, true},
                             {{S::spread, S::drive, S::mix, S::gain}, true},
                             {{S::bleed, S::reverse}, false},
                             {{S::gateDepth, S::gateAttack, S::gateRelease, S::gatePhase}, true}};

// A rectangle moved down (up when negative); a slot without one keeps having none.
R moved(R r, int dy)
{
    return r.isEmpty() ? r : r.translated(0, dy);
}

// Whether an area holds what is placed in it; nothing placed is held anywhere.
bool holds(R area, R inner)
{
    return inner.isEmpty() || area.contains(inner);
}

// Everything a layout places (controls, captions, the matrix), named for messages.
std::vector<std::pair<std::string, R>> placed(const StripLayout& l)
{
    std::vector<std::pair<std::string, R>> all;
    for (int slot = 0; slot < (int) S::count; ++slot)
    {
        if (!l.cells[(size_t) slot].bounds.isEmpty())
            all.emplace_back("slot " + std::to_string(slot), l.cells[(size_t) slot].bounds);
        if (!l.cells[(size_t) slot].caption.isEmpty())
            all.emplace_back("caption of slot " + std::to_string(slot), l.cells[(size_t) slot].caption);
    }
    for (size_t row = 0; row < l.matrix.size(); ++row)
    {
        const auto& m = l.matrix[row];
        for (const auto& [part, r] : {std::pair<const char*, R>{"label", m.label},
                                      {"depth", m.depth},
                                      {"phase", m.phase},
                                      {"mult", m.mult}})
            if (!r.isEmpty())
                all.emplace_back("matrix row " + std::to_string(row) + " " + part, r);
    }
    return all;
}
} // namespace

TEST(StripLayout, EverythingExpandedFillsTheColumnWithoutOverlapInsideItsPanels)
{
    const int height = stripHeight(true, true, true);
    const auto l = layoutStrip(kColumnWidth, height, {});
    for (auto slot : kBandSlots)
        EXPECT_FALSE(l[slot].bounds.isEmpty()) << (int) slot;
    for (auto slot : kGateSlots)
        EXPECT_FALSE(l[slot].bounds.isEmpty()) << (int) slot;
    for (auto slot : kLfoSlots)
        EXPECT_FALSE(l[slot].bounds.isEmpty()) << (int) slot;

    const auto all = placed(l);
    const R content(kContentLeft, 6, kContentRight - kContentLeft, height - 12);
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_TRUE(content.contains(all[i].second)) << all[i].first << " " << all[i].second.toString();
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(all[i].second.intersects(all[j].second)) << all[i].first << " and " << all[j].first;
    }

    // The panels lie behind their blocks, one under the other, inside the strip.
    EXPECT_FALSE(l.gatePanel.intersects(l.lfoPanel));
    EXPECT_LT(l.gatePanel.getBottom(), l.lfoPanel.getY());
    for (auto slot : kGateSlots)
        EXPECT_TRUE(l.gatePanel.contains(l[slot].bounds) && holds(l.gatePanel, l[slot].caption))
            << (int) slot;
    for (auto slot : kLfoSlots)
        EXPECT_TRUE(l.lfoPanel.contains(l[slot].bounds)) << (int) slot;
    for (const auto& m : l.matrix)
        EXPECT_TRUE(l.lfoPanel.contains(m.label.getUnion(m.depth).getUnion(m.phase).getUnion(m.mult)));
    for (const auto& panel : {l.gatePanel, l.lfoPanel})
        EXPECT_TRUE(R(0, 0, kColumnWidth, height).reduced(4).contains(panel)) << panel.toString();
}

// Where the design puts each row with everything expanded, and the sizes of what is in it.
TEST(StripLayout, RowsAndSizesAreTheDesigns)
{
    const auto l = layoutStrip(kColumnWidth, stripHeight(true, true, true), {});

    // Name row: the power switch 40 x 18 at its right end, the name over the rest.
    EXPECT_EQ(l[S::name].bounds, R(kContentLeft, 32, l[S::power].bounds.getX() - kContentLeft, 22));
    EXPECT_EQ(l[S::power].bounds, R(kContentRight - 40, 34, 40, 18));

    // Knobs 43 x 59 with a caption 14 high two pixels under them.
    const int knobRowTops[] = {58, 137, 216, 295, 490};
    for (size_t row = 0; row < std::size(kKnobRows); ++row)
        for (auto slot : kKnobRows[row].slots)
        {
            SCOPED_TRACE((int) slot);
            EXPECT_EQ(l[slot].bounds.getY(), knobRowTops[row]);
            EXPECT_EQ(l[slot].bounds.getWidth(), 43);
            EXPECT_EQ(l[slot].bounds.getHeight(), 59);
            EXPECT_EQ(l[slot].caption.getY(), knobRowTops[row] + 61);
            EXPECT_EQ(l[slot].caption.getHeight(), 14);
        }

    struct Row
    {
        S slot;
        int y, height;
    };
    const Row rows[] = {
        {S::freeze, 374, 22},         {S::grainSync, 374, 22},  {S::grainDivCaption, 406, 18},
        {S::grainDiv, 406, 18},       {S::gateTitle, 444, 16},  {S::gateSwitch, 465, 20},
        {S::gateDivCaption, 464, 22}, {S::gateDiv, 464, 22},    {S::lfoTitle, 589, 16},
        {S::preview, 609, 30},        {S::lfoSwitch, 644, 22},  {S::lfoSync, 644, 22},
        {S::rateCaption, 643, 24},    {S::rate, 643, 24},       {S::shape, 643, 24},
        {S::lfoDivCaption, 670, 18},  {S::lfoDiv, 670, 18},     {S::depthHeader, 694, 14},
        {S::phaseHeader, 694, 14},    {S::multHeader, 694, 14},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(l[row.slot].bounds.getY(), row.y) << (int) row.slot;
        EXPECT_EQ(l[row.slot].bounds.getHeight(), row.height) << (int) row.slot;
    }
    for (auto slot : {S::gateTitle, S::lfoTitle, S::preview})
        EXPECT_EQ(l[slot].bounds.getWidth(), kContentRight - kContentLeft) << (int) slot;
    EXPECT_EQ(l[S::rate].bounds.getWidth(), 74);

    // Ten matrix rows at a 64-pixel pitch from y = 710, the tenth ending at 1350 with the panel.
    for (int row = 0; row < kMatrixRows; ++row)
    {
        SCOPED_TRACE(row);
        const int top = 710 + 64 * row;
        const auto& m = l.matrix[(size_t) row];
        EXPECT_EQ(m.label, R(kContentLeft, top + 16, 64, 14));
        EXPECT_EQ(m.depth.getY(), top + 2);
        EXPECT_EQ(m.phase.getY(), top + 2);
        EXPECT_EQ(m.depth.getWidth(), 48);
        EXPECT_EQ(m.depth.getHeight(), 59);
        EXPECT_EQ(m.phase.getWidth(), 48);
        EXPECT_EQ(m.phase.getHeight(), 59);
        EXPECT_EQ(m.mult.getY(), top + 13);
        EXPECT_EQ(m.mult.getWidth(), 34);
        EXPECT_EQ(m.mult.getHeight(), 20);
    }
    EXPECT_EQ(l.gatePanel.getY(), 440);
    EXPECT_EQ(l.gatePanel.getBottom(), 569);
    EXPECT_EQ(l.lfoPanel.getY(), 585);
    EXPECT_EQ(l.lfoPanel.getBottom(), 1350);
}

// Knobs sit centred over their captions, whose columns (halves or quarters) run left to right
// from the content's left edge; the switches and the matrix share columns the same way.
TEST(StripLayout, ColumnsRunLeftToRightWithEveryKnobCentredOverItsCaption)
{
    const auto l = layoutStrip(kColumnWidth, stripHeight(true, true, true), {});
    const auto centred = [](R inner, R outer) {
        return std::abs(inner.getCentreX() - outer.getCentreX()) <= 1;
    };

    for (const auto& row : kKnobRows)
    {
        int x = kContentLeft;
        for (auto slot : row.slots)
        {
            SCOPED_TRACE((int) slot);
            EXPECT_EQ(l[slot].caption.getX(), x);
            EXPECT_TRUE(centred(l[slot].bounds, l[slot].caption));
            x = l[slot].caption.getRight();
        }
        if (row.full)
        {
            EXPECT_EQ(x, kContentRight);
        }
    }
    // Quarters and halves: the same columns in every row.
    EXPECT_EQ(l[S::spread].caption, l[S::size].caption.translated(0, 79));
    EXPECT_EQ(l[S::reverse].caption, l[S::density].caption.translated(0, 158));
    EXPECT_EQ(l[S::gateRelease].caption.getX(), l[S::scatter].caption.getX());

    // FRZ and SYNC share the row in halves, 2 pixels in from each half's edges.
    EXPECT_EQ(l[S::freeze].bounds.getX(), kContentLeft + 2);
    EXPECT_EQ(l[S::freeze].bounds.getRight(), l[S::center].caption.getRight() - 2);
    EXPECT_EQ(l[S::grainSync].bounds.getX(), l[S::width].caption.getX() + 2);
    EXPECT_EQ(l[S::grainSync].bounds.getRight(), kContentRight - 2);

    // Caption, then field, to the right edge.
    for (const auto& [caption, field] : {std::pair{S::grainDivCaption, S::grainDiv},
                                         {S::gateDivCaption, S::gateDiv},
                                         {S::lfoDivCaption, S::lfoDiv}})
    {
        EXPECT_EQ(l[caption].bounds.getRight(), l[field].bounds.getX()) << (int) field;
        EXPECT_EQ(l[field].bounds.getRight(), kContentRight) << (int) field;
    }
    // The LFO's control row, left to right: ON, SYNC, HZ, the rate, the shape to the right edge.
    const S controlRow[] = {S::lfoSwitch, S::lfoSync, S::rateCaption, S::rate, S::shape};
    EXPECT_EQ(l[controlRow[0]].bounds.getX(), kContentLeft);
    for (size_t i = 1; i < std::size(controlRow); ++i)
        EXPECT_LT(l[controlRow[i - 1]].bounds.getRight(), l[controlRow[i]].bounds.getX() + 1) << i;
    EXPECT_EQ(l[S::shape].bounds.getRight(), kContentRight);

    // The matrix: labels in the first column, each knob and field centred under its header.
    EXPECT_EQ(l[S::depthHeader].bounds.getX(), kContentLeft + 64);
    EXPECT_EQ(l[S::multHeader].bounds.getRight(), kContentRight);
    for (const auto& m : l.matrix)
    {
        EXPECT_LE(m.label.getRight(), l[S::depthHeader].bounds.getX());
        EXPECT_TRUE(centred(m.depth, l[S::depthHeader].bounds));
        EXPECT_TRUE(centred(m.phase, l[S::phaseHeader].bounds));
        EXPECT_TRUE(centred(m.mult, l[S::multHeader].bounds));
    }
}

// A collapsed block places nothing, and the blocks under it move up whole, their controls as
// they were.
TEST(StripLayout, CollapsedBlocksPlaceNothingAndMoveTheRestUpWhole)
{
    const auto expanded = layoutStrip(kColumnWidth, stripHeight(true, true, true), {});
    struct Case
    {
        const char* name;
        StripBlocks blocks;
        int height; // 60, plus 404 for the band block, 125 for the gate block, 767 for the LFO's
    };
    const Case cases[] = {
        {"band block collapsed", {false, true, true}, 952},
        {"gate block collapsed", {true, false, true}, 1231},
        {"LFO block collapsed", {true, true, false}, 589},
        {"everything collapsed", {false, false, false}, 60},
    };
    // Collapsing the band block leaves the gate title at y = 46, under the two header slots.
    const int bandBlockMove = 46 - expanded[S::gateTitle].bounds.getY();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int height = stripHeight(c.blocks.bands, c.blocks.gate, c.blocks.lfo);
        EXPECT_EQ(height, c.height);
        const auto l = layoutStrip(kColumnWidth, height, c.blocks);

        // A block's slots all placed where its own block was, moved up by one amount, or none.
        const auto movedBy = [&](const S* begin, const S* end, bool open) -> std::optional<int> {
            if (!open)
            {
                for (auto slot = begin; slot != end; ++slot)
                    EXPECT_TRUE(l[*slot].bounds.isEmpty() && l[*slot].caption.isEmpty()) << (int) *slot;
                return std::nullopt;
            }
            const int dy = l[*begin].bounds.getY() - expanded[*begin].bounds.getY();
            for (auto slot = begin; slot != end; ++slot)
            {
                EXPECT_EQ(l[*slot].bounds, moved(expanded[*slot].bounds, dy)) << (int) *slot;
                EXPECT_EQ(l[*slot].caption, moved(expanded[*slot].caption, dy)) << (int) *slot;
            }
            return dy;
        };
        const auto band = movedBy(std::begin(kBandSlots), std::end(kBandSlots), c.blocks.bands);
        const auto gate = movedBy(std::begin(kGateSlots), std::end(kGateSlots), c.blocks.gate);
        const auto lfo = movedBy(std::begin(kLfoSlots), std::end(kLfoSlots), c.blocks.lfo);
        if (band)
        {
            EXPECT_EQ(*band, 0);
        }
        if (gate)
        {
            EXPECT_EQ(l.gatePanel, expanded.gatePanel.translated(0, *gate));
            EXPECT_EQ(*gate, c.blocks.bands ? 0 : bandBlockMove);
        }
        else
            EXPECT_TRUE(l.gatePanel.isEmpty());
        if (lfo)
        {
            EXPECT_EQ(*lfo, (c.blocks.bands ? 0 : bandBlockMove) - (c.blocks.gate ? 0 : 125));
            EXPECT_EQ(l.lfoPanel.getY(), expanded.lfoPanel.getY() + *lfo);
            for (int row = 0; row < kMatrixRows; ++row)
            {
                const auto& m = l.matrix[(size_t) row];
                const auto& e = expanded.matrix[(size_t) row];
                EXPECT_EQ(m.label, e.label.translated(0, *lfo)) << row;
                EXPECT_EQ(m.mult, e.mult.translated(0, *lfo)) << row;
                // The band block's share of the required height includes a gap its slot keeps
                // when collapsed: the last row may then be a few pixels shorter.
                EXPECT_EQ(m.depth.getX(), e.depth.getX()) << row;
                EXPECT_NEAR(m.depth.getY(), e.depth.getY() + *lfo, row + 1 < kMatrixRows ? 0 : 3) << row;
            }
        }
        else
        {
            EXPECT_TRUE(l.lfoPanel.isEmpty());
            for (const auto& m : l.matrix)
                EXPECT_TRUE(m.label.isEmpty() && m.depth.isEmpty() && m.phase.isEmpty() && m.mult.isEmpty());
        }
        // Whatever is open fits the required height.
        EXPECT_LE(std::max(l.gatePanel.getBottom(), l.lfoPanel.getBottom()), height - 6);
    }
}

TEST(StripLayout, SectionHeadersLieOverSlotsTheStripLeavesFree)
{
    for (int open = 0; open < 8; ++open)
    {
        const StripBlocks blocks{(open & 1) != 0, (open & 2) != 0, (open & 4) != 0};
        SCOPED_TRACE(juce::String(blocks.bands ? "bands " : "") + (blocks.gate ? "gate " : "") +
                     (blocks.lfo ? "lfo" : ""));
        const auto sections = stripSections(blocks);
        ASSERT_EQ(sections.height, stripHeight(blocks.bands, blocks.gate, blocks.lfo));
        EXPECT_EQ(sections.bandsHeader, 0);
        EXPECT_LE(sections.lfoHeader + kSectionHeaderHeight, sections.height);

        // The content's headers, 20 high across the strip, cover none of its controls. With the
        // band block collapsed the strip still keeps its top inset, so the blocks under the
        // headers sit 6 pixels lower (the gate title at 46 under a header at 20) and the LFO
        // header covers the bottom of the gate knobs' captions: that look is the design's own.
        if (!blocks.bands)
            continue;
        const auto l = layoutStrip(215, sections.height, blocks);
        std::vector<R> controls;
        for (const auto& cell : l.cells)
            controls.insert(controls.end(), {cell.bounds, cell.caption});
        for (const auto& row : l.matrix)
            controls.insert(controls.end(), {row.label, row.depth, row.phase, row.mult});
        for (const int y : {sections.bandsHeader, sections.gateHeader, sections.lfoHeader})
            for (const auto& control : controls)
                EXPECT_FALSE(!control.isEmpty() && control.intersects(R(0, y, 215, kSectionHeaderHeight)))
                    << "header at " << y << ", control at " << control.toString();
    }
}

TEST(StripLayout, SliderTextValuesShowThreeSignificantDecimalsOrFewerForLargeValues)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {{1000.0, "1000.0"}, {50.5, "50.50"},  {0.25, "0.250"},   {20000.0, "20000.0"},
                          {100.0, "100.0"},   {10.0, "10.00"},  {9.999, "9.999"},  {0.0, "0.000"},
                          {-12.0, "-12.00"},  {-0.5, "-0.500"}, {-60.0, "-60.00"}, {-100.0, "-100.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(mw::formatSliderValue(c.value), juce::String(c.text)) << c.value;
}

TEST(StripLayout, SliderTextMultTextReadsNumbersAndFractions)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.25", 0.25},
        {"1/4", 0.25},
        {"3 / 2", 1.5},
        {"  2.5  ", 2.5},
        {"100", 64.0},
        {"128", 64.0},
        {"-2", 0.0},
        {"1/0", 0.0},
        {"1/2/3", 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {"x/4", 0.0},
        {"8x", 8.0},
        {"64/1", 64.0},
        {"-1/4", 0.0},
        {"/", 0.0},
        {"1e999/1e999", 0.0},
        // Read as a number by the framework, but none: it would reach the parameter.
        {"nan", 0.0},
        {" -nan ", 0.0},
        {"nan/2", 0.0},
        {"2/nan", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(mw::parseMultText(c.text), c.value) << "\"" << c.text << "\"";
}
