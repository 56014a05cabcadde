#include "editor/widgets/BandStripLayout.h"

#include <algorithm>

namespace mw
{
namespace layout
{
namespace
{
using R = juce::Rectangle<int>;

// A column of the strip's content area: its x and width.
struct Column
{
    int x, w;
};

// Rows are cut off the top of what is left; the last row gets whatever remains.
class RowCursor
{
public:
    RowCursor(int top, int available) : y(top), left(std::max(0, available)) {}

    // A row of n pixels (fewer when the strip is too short), the cursor moved past it.
    std::pair<int, int> take(int n)
    {
        const int h = std::min(n, left);
        const int top = y;
        y += h;
        left -= h;
        return {top, h};
    }

    int y, left;
};

// A knob of 43 x 59 centred in its column, its caption under it.
StripCell knobCell(Column c, int rowTop)
{
    return {R(c.x + c.w / 2 - 21, rowTop, 43, 59), R(c.x, rowTop + 61, c.w, 14)};
}
} // namespace

int stripHeight(bool bandsExpanded, bool gateExpanded, bool lfoExpanded) noexcept
{
    return 60 + (bandsExpanded ? 404 : 0) + (gateExpanded ? 125 : 0) + (lfoExpanded ? 767 : 0);
}

StripLayout layoutStrip(int W, int H, const StripBlocks& blocks) noexcept
{
    using S = StripSlot;
    StripLayout l;

    const int x0 = 6;
    const int A = std::max(0, W - 12);
    const Column half[] = {{x0, A / 2}, {x0 + A / 2, A - A / 2}};
    const int q = A / 4;
    const Column quarter[] = {{x0, q}, {x0 + q, q}, {x0 + 2 * q, q}, {x0 + 3 * q, A - 3 * q}};

    RowCursor rows(6, H - 12);
    rows.take(20); // the slot under the content's BANDS header

    if (blocks.bands)
    {
        rows.take(6);
        {
            const auto [top, h] = rows.take(22);
            l[S::power].bounds = R(x0 + A - 40, top + 2, 40, 18);
            l[S::name].bounds = R(x0, top, std::max(0, A - 40), h);
        }
        // Four rows of knobs: two in halves, then three rows in quarters, the last half full.
        const Column none{0, 0};
        const std::pair<S, Column> knobRows[4][4] = {
            {{S::center, half[0]}, {S::width, half[1]}, {S::count, none}, {S::count, none}},
            {{S::size, quarter[0]},
             {S::density, quarter[1]},
             {S::scatter, quarter[2]},
             {S::pitch, quarter[3]}},
            {{S::spread, quarter[0]}, {S::drive, quarter[1]}, {S::mix, quarter[2]}, {S::gain, quarter[3]}},
            {{S::bleed, quarter[0]}, {S::reverse, quarter[1]}, {S::count, none}, {S::count, none}}};
        for (const auto& knobRow : knobRows)
        {
            rows.take(4);
            const int top = rows.take(75).first;
            for (const auto& [slot, column] : knobRow)
                if (slot != S::count)
                    l[slot] = knobCell(column, top);
        }
        rows.take(4);
        {
            const auto [top, h] = rows.take(22);
            l[S::freeze].bounds = R(x0 + 2, top, std::max(0, A / 2 - 4), h);
            l[S::grainSync].bounds = R(x0 + A / 2 + 2, top, std::max(0, A - A / 2 - 4), h);
        }
        rows.take(10);
        {
            const auto [top, h] = rows.take(18);
            const int captionWidth = std::min(A, 32);
            l[S::grainDivCaption].bounds = R(x0, top, captionWidth, h);
            l[S::grainDiv].bounds = R(x0 + captionWidth, top, A - captionWidth, h);
        }
    }

    rows.take(20); // the slot under the GATE header

    if (blocks.gate)
    {
        const int blockTop = rows.y;
        l[S::gateTitle].bounds = R(x0, rows.take(16).first, A, 16);
        rows.take(4);
        {
            const auto [top, h] = rows.take(22);
            const int switchWidth = std::min(A, 44);
            l[S::gateSwitch].bounds = R(x0, top + 1, switchWidth, 20);
            const int captionX = x0 + switchWidth + 4;
            l[S::gateDivCaption].bounds = R(captionX, top, 32, h);
            l[S::gateDiv].bounds = R(captionX + 32, top, std::max(0, x0 + A - captionX - 32), h);
        }
        rows.take(4);
        {
            const int top = rows.take(75).first;
            const S knobs[] = {S::gateDepth, S::gateAttack, S::gateRelease, S::gatePhase};
            for (int c = 0; c < 4; ++c)
                l[knobs[c]] = knobCell(quarter[c], top);
        }
        rows.take(4);
        l.gatePanel = R(4, blockTop - 4, std::max(0, W - 8), rows.y - blockTop + 4);
    }

    if (!blocks.lfo)
        return l;

    rows.take(20); // the slot under the LFO header
    const int blockTop = rows.y;
    l[S::lfoTitle].bounds = R(x0, rows.take(16).first, A, 16);
    rows.take(4);
    {
        const auto [top, h] = rows.take(30);
        l[S::preview].bounds = R(x0, top, A, h);
    }
    rows.take(4);
    {
        // ON, SYNC, "HZ", the rate slider and the shape box side by side.
        const auto [top, h] = rows.take(24);
        int x = x0;
        const int onWidth = std::min(A, 24);
        l[S::lfoSwitch].bounds = R(x, top + 1, onWidth, 22);
        x += onWidth + 2;
        l[S::lfoSync].bounds = R(x, top + 1, 32, 22);
        x += 32 + 3;
        l[S::rateCaption].bounds = R(x, top, 24, h);
        x += 24;
        l[S::rate].bounds = R(x, top, 74, h);
        x += 74 + 3;
        l[S::shape].bounds = R(x, top, std::max(0, x0 + A - x), h);
    }
    rows.take(3);
    {
        const auto [top, h] = rows.take(18);
        const int captionWidth = std::min(A, 32);
        l[S::lfoDivCaption].bounds = R(x0, top, captionWidth, h);
        l[S::lfoDiv].bounds = R(x0 + captionWidth, top, A - captionWidth, h);
    }
    rows.take(6);

    // The matrix columns: target labels, DEPTH, PHASE, MULT.
    const Column labelColumn{x0, 64}, depthColumn{x0 + 64, 50}, phaseColumn{x0 + 114, 50},
        multColumn{x0 + 164, std::max(0, A - 164)};
    {
        const auto [top, h] = rows.take(14);
        l[S::depthHeader].bounds = R(depthColumn.x, top, depthColumn.w, h);
        l[S::phaseHeader].bounds = R(phaseColumn.x, top, phaseColumn.w, h);
        l[S::multHeader].bounds = R(multColumn.x, top, multColumn.w, h);
    }
    rows.take(2);

    for (auto& row : l.matrix)
    {
        // A 64-pixel pitch: 63 for the row, one between rows.
        const auto [top, h] = rows.take(63);
        rows.take(1);
        const int knobY = top + (h - 59) / 2;
        row.label = R(labelColumn.x, top + 16, labelColumn.w, 14);
        row.depth = R(depthColumn.x + (depthColumn.w - 48) / 2, knobY, 48, 59);
        row.phase = R(phaseColumn.x + (phaseColumn.w - 48) / 2, knobY, 48, 59);
        row.mult = R(multColumn.x + (multColumn.w - 34) / 2, top + 13, 34, 20);
    }

    l.lfoPanel = R(4, blockTop - 4, std::max(0, W - 8), rows.y - blockTop + 4);
    return l;
}
} // namespace layout
} // namespace mw
