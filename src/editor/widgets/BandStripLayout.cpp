#include "editor/widgets/BandStripLayout.h"

#include <algorithm>
#include <limits>

namespace mw
{
namespace layout
{
namespace
{
using R = juce::Rectangle<int>;
using S = StripSlot;

// A column of the strip's content area: its x and width.
struct Column
{
    int x, w;
};

// The strip's content area, inset from its edges, and the columns its rows are divided into:
// halves, and quarters of which the fourth takes what the division leaves.
struct ContentArea
{
    explicit ContentArea(int width) : stripWidth(width), w(std::max(0, width - 2 * kStripInset)) {}

    Column full() const { return {x, w}; }
    Column half(int i) const { return i == 0 ? Column{x, w / 2} : Column{x + w / 2, w - w / 2}; }
    Column quarter(int i) const
    {
        const int q = w / 4;
        return {x + i * q, i < 3 ? q : w - 3 * q};
    }

    int stripWidth;
    int x = kStripInset;
    int w;
};

// One row cut off the top of what is left.
struct Row
{
    int top, h;
};

// Rows are cut off the top of what is left; the last row gets whatever remains.
class RowCursor
{
public:
    RowCursor(int top, int available) : y(top), left(std::max(0, available)) {}

    // A row of n pixels (fewer when the strip is too short), the cursor moved past it.
    Row take(int n)
    {
        const Row row{y, std::min(n, left)};
        y += row.h;
        left -= row.h;
        return row;
    }

    int y, left;
};

// A knob of 43 x 59 centred in its column, its caption under it.
StripCell knobCell(Column c, int rowTop)
{
    return {R(c.x + c.w / 2 - 21, rowTop, 43, 59), R(c.x, rowTop + 61, c.w, 14)};
}

// The panel behind a block: from 4 pixels above its first row to the end of its last, 4 pixels
// in from the strip's sides.
R panelBehind(const ContentArea& area, int blockTop, int blockEnd)
{
    return R(4, blockTop - 4, std::max(0, area.stripWidth - 8), blockEnd - blockTop + 4);
}

// "DIV" and the division box beside it.
void placeDivisionRow(Row row, const ContentArea& area, S caption, S box, StripLayout& l)
{
    const int captionWidth = std::min(area.w, 32);
    l[caption].bounds = R(area.x, row.top, captionWidth, row.h);
    l[box].bounds = R(area.x + captionWidth, row.top, area.w - captionWidth, row.h);
}

//==============================================================================
// The band's name with its power switch at the right end.
void placeNameRow(Row row, const ContentArea& area, StripLayout& l)
{
    l[S::power].bounds = R(area.x + area.w - 40, row.top + 2, 40, 18);
    l[S::name].bounds = R(area.x, row.top, std::max(0, area.w - 40), row.h);
}

// Four rows of knobs: Center and BW % in halves, then quarters, the last row half full.
void placeBandKnobs(RowCursor& rows, const ContentArea& area, StripLayout& l)
{
    struct Knob
    {
        S slot;
        Column column;
    };
    const Knob none{S::count, {0, 0}};
    const Knob knobRows[4][4] = {{{S::center, area.half(0)}, {S::width, area.half(1)}, none, none},
                                 {{S::size, area.quarter(0)},
                                  {S::density, area.quarter(1)},
                                  {S::scatter, area.quarter(2)},
                                  {S::pitch, area.quarter(3)}},
                                 {{S::spread, area.quarter(0)},
                                  {S::drive, area.quarter(1)},
                                  {S::mix, area.quarter(2)},
                                  {S::gain, area.quarter(3)}},
                                 {{S::bleed, area.quarter(0)}, {S::reverse, area.quarter(1)}, none, none}};
    for (const auto& knobRow : knobRows)
    {
        rows.take(4);
        const int top = rows.take(75).top;
        for (const auto& knob : knobRow)
            if (knob.slot != S::count)
                l[knob.slot] = knobCell(knob.column, top);
    }
}

// FRZ over the left half and SYNC over the right, each inset 2 at its sides.
void placeGrainSwitches(Row row, const ContentArea& area, StripLayout& l)
{
    l[S::freeze].bounds = R(area.x + 2, row.top, std::max(0, area.w / 2 - 4), row.h);
    l[S::grainSync].bounds = R(area.x + area.w / 2 + 2, row.top, std::max(0, area.w - area.w / 2 - 4), row.h);
}

void placeBandBlock(RowCursor& rows, const ContentArea& area, StripLayout& l)
{
    rows.take(6);
    placeNameRow(rows.take(22), area, l);
    placeBandKnobs(rows, area, l);
    rows.take(4);
    placeGrainSwitches(rows.take(22), area, l);
    rows.take(10);
    placeDivisionRow(rows.take(18), area, S::grainDivCaption, S::grainDiv, l);
}

//==============================================================================
// GATE, "DIV" and the division box side by side.
void placeGateSwitchRow(Row row, const ContentArea& area, StripLayout& l)
{
    const int switchWidth = std::min(area.w, 44);
    l[S::gateSwitch].bounds = R(area.x, row.top + 1, switchWidth, 20);
    const int captionX = area.x + switchWidth + 4;
    l[S::gateDivCaption].bounds = R(captionX, row.top, 32, row.h);
    l[S::gateDiv].bounds = R(captionX + 32, row.top, std::max(0, area.x + area.w - captionX - 32), row.h);
}

void placeGateBlock(RowCursor& rows, const ContentArea& area, StripLayout& l)
{
    const int blockTop = rows.y;
    l[S::gateTitle].bounds = R(area.x, rows.take(16).top, area.w, 16);
    rows.take(4);
    placeGateSwitchRow(rows.take(22), area, l);
    rows.take(4);
    const int knobsTop = rows.take(75).top;
    const S knobs[] = {S::gateDepth, S::gateAttack, S::gateRelease, S::gatePhase};
    for (int c = 0; c < 4; ++c)
        l[knobs[c]] = knobCell(area.quarter(c), knobsTop);
    rows.take(4);
    l.gatePanel = panelBehind(area, blockTop, rows.y);
}

//==============================================================================
// ON, SYNC, "HZ", the rate slider and the shape box side by side.
void placeLfoControlRow(Row row, const ContentArea& area, StripLayout& l)
{
    int x = area.x;
    const int onWidth = std::min(area.w, 24);
    l[S::lfoSwitch].bounds = R(x, row.top + 1, onWidth, 22);
    x += onWidth + 2;
    l[S::lfoSync].bounds = R(x, row.top + 1, 32, 22);
    x += 32 + 3;
    l[S::rateCaption].bounds = R(x, row.top, 24, row.h);
    x += 24;
    l[S::rate].bounds = R(x, row.top, 74, row.h);
    x += 74 + 3;
    l[S::shape].bounds = R(x, row.top, std::max(0, area.x + area.w - x), row.h);
}

// The target matrix: a label column without header, then DEPTH, PHASE and MULT, and ten rows
// at a 64-pixel pitch (63 for the row, one between rows).
void placeMatrix(RowCursor& rows, const ContentArea& area, StripLayout& l)
{
    const Column label{area.x, 64}, depth{area.x + 64, 50}, phase{area.x + 114, 50},
        mult{area.x + 164, std::max(0, area.w - 164)};

    const Row headers = rows.take(14);
    l[S::depthHeader].bounds = R(depth.x, headers.top, depth.w, headers.h);
    l[S::phaseHeader].bounds = R(phase.x, headers.top, phase.w, headers.h);
    l[S::multHeader].bounds = R(mult.x, headers.top, mult.w, headers.h);
    rows.take(2);

    for (auto& cells : l.matrix)
    {
        const Row row = rows.take(63);
        rows.take(1);
        const int knobY = row.top + (row.h - 59) / 2;
        cells.label = R(label.x, row.top + 16, label.w, 14);
        cells.depth = R(depth.x + (depth.w - kMatrixKnobWidth) / 2, knobY, kMatrixKnobWidth, 59);
        cells.phase = R(phase.x + (phase.w - kMatrixKnobWidth) / 2, knobY, kMatrixKnobWidth, 59);
        cells.mult =
            R(mult.x + (mult.w - kMultFieldWidth) / 2, row.top + 13, kMultFieldWidth, kMultFieldHeight);
    }
}

void placeLfoBlock(RowCursor& rows, const ContentArea& area, StripLayout& l)
{
    const int blockTop = rows.y;
    l[S::lfoTitle].bounds = R(area.x, rows.take(16).top, area.w, 16);
    rows.take(4);
    const Row preview = rows.take(30);
    l[S::preview].bounds = R(area.x, preview.top, area.w, preview.h);
    rows.take(4);
    placeLfoControlRow(rows.take(24), area, l);
    rows.take(3);
    placeDivisionRow(rows.take(18), area, S::lfoDivCaption, S::lfoDiv, l);
    rows.take(6);
    placeMatrix(rows, area, l);
    l.lfoPanel = panelBehind(area, blockTop, rows.y);
}

//==============================================================================
using PlaceBlock = void (*)(RowCursor&, const ContentArea&, StripLayout&);

// What a block's rows take when nothing cuts them short.
int rowsOf(PlaceBlock place)
{
    StripLayout scratch;
    RowCursor rows(0, std::numeric_limits<int>::max() / 2);
    place(rows, ContentArea(0), scratch);
    return rows.y;
}
} // namespace

StripSections stripSections(const StripBlocks& open) noexcept
{
    static const int bandRows = rowsOf(placeBandBlock), gateRows = rowsOf(placeGateBlock),
                     lfoRows = rowsOf(placeLfoBlock);
    StripSections s;
    s.bandsHeader = 0;
    s.gateHeader = s.bandsHeader + kSectionHeaderHeight + (open.bands ? kStripInset + bandRows : 0);
    s.lfoHeader = s.gateHeader + kSectionHeaderHeight + (open.gate ? gateRows : 0);
    s.height = s.lfoHeader + kSectionHeaderHeight + (open.lfo ? lfoRows + kStripInset : 0);
    return s;
}

int stripHeight(bool bandsExpanded, bool gateExpanded, bool lfoExpanded) noexcept
{
    return stripSections({bandsExpanded, gateExpanded, lfoExpanded}).height;
}

StripLayout layoutStrip(int W, int H, const StripBlocks& blocks) noexcept
{
    StripLayout l;
    const ContentArea area(W);
    RowCursor rows(kStripInset, H - 2 * kStripInset);

    // Each block lies under the slot its section header takes; a collapsed LFO block ends the
    // strip above its slot.
    rows.take(kSectionHeaderHeight);
    if (blocks.bands)
        placeBandBlock(rows, area, l);
    rows.take(kSectionHeaderHeight);
    if (blocks.gate)
        placeGateBlock(rows, area, l);
    if (blocks.lfo)
    {
        rows.take(kSectionHeaderHeight);
        placeLfoBlock(rows, area, l);
    }
    return l;
}
} // namespace layout
} // namespace mw
