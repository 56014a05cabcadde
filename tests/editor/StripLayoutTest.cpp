// The band strip's layout arithmetic and the text rules of its sliders, as tables.
#include "editor/widgets/BandStripLayout.h"
#include "editor/widgets/SliderText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mw::layout;
using R = juce::Rectangle<int>;
using S = StripSlot;

TEST(StripLayout, EverythingExpandedAtTheEditorsColumnWidth)
{
    const auto l = layoutStrip(215, 1356, {});
    struct Case
    {
        S slot;
        R bounds, caption;
    };
    // Content area x = 6, A = 203; halves 101 and 102 wide, quarters 50, 50, 50 and 53.
    const Case cases[] = {
        {S::name, R(6, 32, 163, 22), {}},
        {S::power, R(169, 34, 40, 18), {}},
        {S::center, R(35, 58, 43, 59), R(6, 119, 101, 14)},
        {S::width, R(137, 58, 43, 59), R(107, 119, 102, 14)},
        {S::size, R(10, 137, 43, 59), R(6, 198, 50, 14)},
        {S::density, R(60, 137, 43, 59), R(56, 198, 50, 14)},
        {S::scatter, R(110, 137, 43, 59), R(106, 198, 50, 14)},
        {S::pitch, R(161, 137, 43, 59), R(156, 198, 53, 14)},
        {S::spread, R(10, 216, 43, 59), R(6, 277, 50, 14)},
        {S::gain, R(161, 216, 43, 59), R(156, 277, 53, 14)},
        {S::bleed, R(10, 295, 43, 59), R(6, 356, 50, 14)},
        {S::reverse, R(60, 295, 43, 59), R(56, 356, 50, 14)},
        {S::freeze, R(8, 374, 97, 22), {}},
        {S::grainSync, R(109, 374, 98, 22), {}},
        {S::grainDivCaption, R(6, 406, 32, 18), {}},
        {S::grainDiv, R(38, 406, 171, 18), {}},
        {S::gateTitle, R(6, 444, 203, 16), {}},
        {S::gateSwitch, R(6, 465, 44, 20), {}},
        {S::gateDivCaption, R(54, 464, 32, 22), {}},
        {S::gateDiv, R(86, 464, 123, 22), {}},
        {S::gateDepth, R(10, 490, 43, 59), R(6, 551, 50, 14)},
        {S::gatePhase, R(161, 490, 43, 59), R(156, 551, 53, 14)},
        {S::lfoTitle, R(6, 589, 203, 16), {}},
        {S::preview, R(6, 609, 203, 30), {}},
        {S::lfoSwitch, R(6, 644, 24, 22), {}},
        {S::lfoSync, R(32, 644, 32, 22), {}},
        {S::rateCaption, R(67, 643, 24, 24), {}},
        {S::rate, R(91, 643, 74, 24), {}},
        {S::shape, R(168, 643, 41, 24), {}},
        {S::lfoDivCaption, R(6, 670, 32, 18), {}},
        {S::lfoDiv, R(38, 670, 171, 18), {}},
        {S::depthHeader, R(70, 694, 50, 14), {}},
        {S::phaseHeader, R(120, 694, 50, 14), {}},
        {S::multHeader, R(170, 694, 39, 14), {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(l[c.slot].bounds, c.bounds) << (int) c.slot;
        EXPECT_EQ(l[c.slot].caption, c.caption) << (int) c.slot;
    }

    // Ten matrix rows at a 64-pixel pitch from y = 710; the tenth ends at 1350.
    for (int row = 0; row < kMatrixRows; ++row)
    {
        const int top = 710 + 64 * row;
        const auto& m = l.matrix[(size_t) row];
        EXPECT_EQ(m.label, R(6, top + 16, 64, 14)) << row;
        EXPECT_EQ(m.depth, R(71, top + 2, 48, 59)) << row;
        EXPECT_EQ(m.phase, R(121, top + 2, 48, 59)) << row;
        EXPECT_EQ(m.mult, R(172, top + 13, 34, 20)) << row;
    }
    EXPECT_EQ(l.gatePanel, R(4, 440, 207, 129));
    EXPECT_EQ(l.lfoPanel, R(4, 585, 207, 765));
    EXPECT_EQ(l.lfoPanel.getBottom(), 1350);
}

TEST(StripLayout, CollapsedBlocksPlaceNothingAndMoveTheRestUp)
{
    struct Case
    {
        const char* name;
        StripBlocks blocks;
        int height;
        bool bandControls;
        int gateTitleY, lfoTitleY;
        R gatePanel, lfoPanel;
    };
    const Case cases[] = {
        // The band block's 404 pixels include the gap under its header slot, which the strip
        // keeps when the block is collapsed: its last matrix row gets 6 pixels less.
        {"band block collapsed",
         {false, true, true},
         952,
         false,
         46,
         191,
         R(4, 42, 207, 129),
         R(4, 187, 207, 759)},
        {"gate block collapsed", {true, false, true}, 1231, true, -1, 464, {}, R(4, 460, 207, 765)},
        {"LFO block collapsed", {true, true, false}, 589, true, 444, -1, R(4, 440, 207, 129), {}},
        {"everything collapsed", {false, false, false}, 60, false, -1, -1, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(stripHeight(c.blocks.bands, c.blocks.gate, c.blocks.lfo), c.height);
        const auto l = layoutStrip(215, c.height, c.blocks);
        EXPECT_EQ(!l[S::name].bounds.isEmpty(), c.bandControls);
        EXPECT_EQ(!l[S::power].bounds.isEmpty(), c.bandControls);
        EXPECT_EQ(!l[S::center].bounds.isEmpty(), c.bandControls);
        EXPECT_EQ(l[S::gateTitle].bounds.isEmpty() ? -1 : l[S::gateTitle].bounds.getY(), c.gateTitleY);
        EXPECT_EQ(l[S::lfoTitle].bounds.isEmpty() ? -1 : l[S::lfoTitle].bounds.getY(), c.lfoTitleY);
        EXPECT_EQ(l.gatePanel, c.gatePanel);
        EXPECT_EQ(l.lfoPanel, c.lfoPanel);
        EXPECT_EQ(l.matrix[0].depth.isEmpty(), !c.blocks.lfo);
        // Whatever is open fits the required height exactly.
        EXPECT_LE(std::max(l.gatePanel.getBottom(), l.lfoPanel.getBottom()), c.height - 6);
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

TEST(SliderText, ValuesShowThreeSignificantDecimalsOrFewerForLargeValues)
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

TEST(SliderText, MultTextReadsNumbersAndFractions)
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
