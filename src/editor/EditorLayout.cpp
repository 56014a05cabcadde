#include "editor/EditorLayout.h"

#include <algorithm>

namespace mw
{
namespace layout
{
int contentHeight(const SectionFlags& flags) noexcept
{
    return stripHeight(flags.bands, flags.gate, flags.lfo) + (flags.spectrum ? 254 : 142);
}

ContentLayout layoutContent(int W, int H, const SectionFlags& flags) noexcept
{
    using R = juce::Rectangle<int>;
    ContentLayout l;

    l.presetBox = R(184, 8, 232, 28);
    l.save = R(422, 8, 54, 28);
    l.del = R(480, 8, 44, 28);
    l.bpm = R(524, 8, std::max(10, W - 780), 28);
    l.help = R(W - 250, 8, 24, 28);
    l.reset = R(W - 220, 8, 60, 28);
    l.undo = R(W - 154, 8, 24, 28);
    l.redo = R(W - 124, 8, 24, 28);

    R area(0, 0, W, H);
    area.removeFromTop(std::min(44, area.getHeight()));
    const R footer = area.removeFromBottom(std::min(44, area.getHeight()));

    // Master row: the footer less 8 on every side.
    const int F = std::max(0, W - 16);
    const R row(8, footer.getY() + 8, F, std::max(0, footer.getHeight() - 16));
    {
        R rest = row;
        R inGroup = rest.removeFromLeft(std::min(268, F));
        l.inCaption = inGroup.removeFromLeft(std::min(48, inGroup.getWidth()));
        l.inSlider = inGroup;
        R mixGroup = rest.removeFromRight(std::min(268, rest.getWidth()));
        l.mixCaption = mixGroup.removeFromLeft(std::min(48, mixGroup.getWidth()));
        l.mixSlider = mixGroup;
        const int between = rest.getWidth();
        const int c = 8 + (l.inCaption.getWidth() + l.inSlider.getWidth()) + (between - 308) / 2;
        l.outCaption = R(c, row.getY(), 48, row.getHeight());
        l.outSlider = R(c + 48, row.getY(), 188, row.getHeight());
        l.limit = R(c + 244, row.getY(), 64, row.getHeight());
    }

    // Spectrum area under the header.
    const R spectrumArea = area.removeFromTop(std::min(flags.spectrum ? 150 : 38, area.getHeight()));
    l.spectrum = R(8, 48, F, std::max(0, spectrumArea.getHeight() - 8));
    l.spectrumToggle = R(10, 50, 18, 16);

    // Strips side by side, each as high as its expanded blocks need.
    const int T = 44 + spectrumArea.getHeight();
    const int S = stripHeight(flags.bands, flags.gate, flags.lfo);
    const int q = F / 4;
    int x = 8, remaining = F;
    for (auto& strip : l.strips)
    {
        const int c = std::min(q, remaining);
        strip = R(x + 3, T + 8, std::max(0, c - 6), S);
        x += c;
        remaining -= c;
    }

    // Section headers over the slots the strips leave above their blocks.
    const int headerWidth = std::max(0, W - 16) - 8;
    l.bandsToggle = R(12, T + 8, headerWidth, 20);
    l.gateToggle = R(12, flags.bands ? T + 432 : T + 28, headerWidth, 20);
    l.lfoToggle = R(12, (flags.bands ? T + 452 : T + 48) + (flags.gate ? 125 : 0), headerWidth, 20);
    return l;
}

float clampScale(double stored) noexcept
{
    return std::clamp((float) stored, kMinScale, kMaxScale);
}
} // namespace layout
} // namespace mw
