#pragma once

#include "editor/widgets/BandStripLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace mw
{
// The editor's layout arithmetic, kept apart from the components so it can be checked as
// tables. The content is always laid out at the design width and scaled as one picture.
namespace layout
{
inline constexpr int kDesignWidth = 900;
inline constexpr float kMinScale = 0.5f;
inline constexpr float kMaxScale = 2.0f;

struct SectionFlags
{
    bool spectrum = true, bands = true, gate = true, lfo = true;
};

// Content height: the strips plus header, spectrum area and footer (254 with the spectrum
// expanded, 142 collapsed).
int contentHeight(const SectionFlags& flags) noexcept;

struct ContentLayout
{
    // Header row.
    juce::Rectangle<int> presetBox, save, del, bpm, help, reset, undo, redo;
    // Spectrum display and its compact toggle.
    juce::Rectangle<int> spectrum, spectrumToggle;
    // Band strips and the section headers over them.
    std::array<juce::Rectangle<int>, 4> strips;
    juce::Rectangle<int> bandsToggle, gateToggle, lfoToggle;
    // Master row.
    juce::Rectangle<int> inCaption, inSlider, outCaption, outSlider, limit, mixCaption, mixSlider;
};

ContentLayout layoutContent(int width, int height, const SectionFlags& flags) noexcept;

// A stored scale factor as the editor reads it back: held within 0.5 to 2.0.
float clampScale(double stored) noexcept;
} // namespace layout
} // namespace mw
