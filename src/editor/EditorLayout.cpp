#include "editor/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace mw
{
namespace layout
{
namespace
{
using R = juce::Rectangle<int>;

int spectrumAreaHeight(bool expanded) noexcept
{
    return expanded ? kSpectrumAreaHeight : kCompactSpectrumAreaHeight;
}

// The footer less the margin on every side: IN and MIX groups of a caption and a slider at the
// ends, and OUT with LIMIT centred in what is left between them.
MasterRowLayout layoutMasterRow(R footer) noexcept
{
    constexpr int groupWidth = 268, captionWidth = 48;
    constexpr int outSliderWidth = 188, limitGap = 8, limitWidth = 64;
    constexpr int outClusterWidth = captionWidth + outSliderWidth + limitGap + limitWidth;

    using S = MasterSlot;
    MasterRowLayout l;
    const R row = footer.reduced(kMargin);
    R rest = row;
    R inGroup = rest.removeFromLeft(std::min(groupWidth, row.getWidth()));
    l[S::in].caption = inGroup.removeFromLeft(std::min(captionWidth, inGroup.getWidth()));
    l[S::in].bounds = inGroup;
    R mixGroup = rest.removeFromRight(std::min(groupWidth, rest.getWidth()));
    l[S::mix].caption = mixGroup.removeFromLeft(std::min(captionWidth, mixGroup.getWidth()));
    l[S::mix].bounds = mixGroup;

    const int c = row.getX() + (l[S::in].caption.getWidth() + l[S::in].bounds.getWidth()) +
                  (rest.getWidth() - outClusterWidth) / 2;
    l[S::out].caption = R(c, row.getY(), captionWidth, row.getHeight());
    l[S::out].bounds = R(c + captionWidth, row.getY(), outSliderWidth, row.getHeight());
    l[S::limit].bounds =
        R(c + captionWidth + outSliderWidth + limitGap, row.getY(), limitWidth, row.getHeight());
    return l;
}

// The spectrum under the header, the strips side by side under it, each as high as its open
// blocks need, and the section headers over the slots the strips leave above their blocks.
SectionsLayout layoutSections(R belowHeader, int W, const SectionFlags& flags) noexcept
{
    SectionsLayout l;
    const int F = std::max(0, W - 2 * kMargin);
    const int spectrumArea = std::min(spectrumAreaHeight(flags.spectrum), belowHeader.getHeight());
    l.spectrum = R(kMargin, kHeaderHeight + kMargin / 2, F, std::max(0, spectrumArea - kMargin));
    l.spectrumToggle = R(l.spectrum.getX() + 2, l.spectrum.getY() + 2, 18, 16);

    // A column of the row for each band; a strip keeps 3 pixels from its column's sides.
    const int stripTop = kHeaderHeight + spectrumArea + kMargin;
    const auto sections = stripSections({flags.bands, flags.gate, flags.lfo});
    const int q = F / kNumBands;
    int x = kMargin, remaining = F;
    for (auto& strip : l.strips)
    {
        const int c = std::min(q, remaining);
        strip = R(x + 3, stripTop, std::max(0, c - 6), sections.height);
        x += c;
        remaining -= c;
    }

    const auto header = [&](int y) { return R(kMargin + 4, stripTop + y, F - 8, kSectionHeaderHeight); };
    l.bandsToggle = header(sections.bandsHeader);
    l.gateToggle = header(sections.gateHeader);
    l.lfoToggle = header(sections.lfoHeader);
    return l;
}
} // namespace

int contentHeight(const SectionFlags& flags) noexcept
{
    return kHeaderHeight + spectrumAreaHeight(flags.spectrum) + kMargin +
           stripHeight(flags.bands, flags.gate, flags.lfo) + kMargin + kFooterHeight;
}

HeaderLayout layoutHeader(int W) noexcept
{
    HeaderLayout l;
    l.bar = R(0, 0, W, kHeaderHeight);

    // One row of controls, the margin above and below it.
    const int y = kMargin, h = kHeaderHeight - 2 * kMargin;
    l.presetBox = R(184, y, 232, h);
    l.save = R(422, y, 54, h);
    l.del = R(480, y, 44, h);
    l.bpm = R(524, y, std::max(10, W - 780), h);
    l.help = R(W - 250, y, 24, h);
    l.reset = R(W - 220, y, 60, h);
    l.undo = R(W - 154, y, 24, h);
    l.redo = R(W - 124, y, 24, h);

    l.titleLeft = 16.0f;
    l.titleArea = R(0, 0, 180, kHeaderHeight);
    l.logoArea = R(W - 90, 0, 80, kHeaderHeight);
    l.logo = juce::Rectangle<float>((float) W - 12.0f - 51.607185f, 8.7f, 51.607185f, 26.6f);
    return l;
}

ContentLayout layoutContent(int W, int H, const SectionFlags& flags) noexcept
{
    ContentLayout l;
    l.header = layoutHeader(W);

    R area(0, 0, W, H);
    area.removeFromTop(std::min(kHeaderHeight, area.getHeight()));
    l.masterRow = layoutMasterRow(area.removeFromBottom(std::min(kFooterHeight, area.getHeight())));
    l.masterRow.bar = R(0, H - kFooterHeight, W, kFooterHeight);
    l.sections = layoutSections(area, W, flags);
    return l;
}

juce::Rectangle<int> helpBoxAt(juce::Point<int> p, float textWidth, float textHeight, int W, int H) noexcept
{
    constexpr int right = 16, below = 20; // from the pointer
    constexpr int edge = 4;               // kept from the content's edges

    const float padding = (float) (2 * kHelpPadding);
    const int w = (int) std::ceil(textWidth + padding);
    const int h = (int) std::ceil(textHeight + padding);
    int x = p.x + right, y = p.y + below;
    if (x + w > W - edge)
        x = p.x - w - right;
    if (y + h > H - edge)
        y = p.y - h - below;
    return {std::max(edge, x), std::max(edge, y), w, h};
}

float clampScale(double stored) noexcept
{
    return std::clamp((float) stored, kMinScale, kMaxScale);
}
} // namespace layout
} // namespace mw
