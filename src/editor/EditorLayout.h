#pragma once

#include "core/Bands.h"
#include "core/ControlSlots.h"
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

// The editor window: its size limits and its resize grip in the bottom-right corner.
inline constexpr int kMinEditorWidth = 450, kMinEditorHeight = 100;
inline constexpr int kMaxEditorWidth = 1800, kMaxEditorHeight = 6000;
inline constexpr int kGripSize = 18;

// The content from top to bottom: the header, the spectrum area, the strips under their
// section headers, the footer with the master row. The margin keeps the spectrum, the strips
// and the master row off the content's edges and apart.
inline constexpr int kHeaderHeight = 44;
inline constexpr int kFooterHeight = 44;
inline constexpr int kMargin = 8;
inline constexpr int kSpectrumAreaHeight = 150;
inline constexpr int kCompactSpectrumAreaHeight = 38;
// The background grid's pitch.
inline constexpr int kGridSpacing = 40;

// The master sliders' value boxes.
inline constexpr int kMasterTextBoxWidth = 55;
inline constexpr int kMasterTextBoxHeight = 20;

// Hover help: text wraps at this width and keeps this far from the box's edges.
inline constexpr float kHelpTextWidth = 280.0f;
inline constexpr int kHelpPadding = 9;

struct SectionFlags
{
    bool spectrum = true, bands = true, gate = true, lfo = true;
};

// Content height: the strips plus header, spectrum area, the margins above and below the
// strips, and footer (254 with the spectrum expanded, 142 collapsed).
int contentHeight(const SectionFlags& flags) noexcept;

// The header bar: the title and the logo at its ends are drawn, not components, so hover help
// finds them by their areas.
struct HeaderLayout
{
    juce::Rectangle<int> bar;
    juce::Rectangle<int> presetBox, save, del, bpm, help, reset, undo, redo;
    float titleLeft = 0.0f;
    juce::Rectangle<int> titleArea, logoArea;
    juce::Rectangle<float> logo;
};

// The spectrum display with its compact toggle, the band strips and the section headers over
// them.
struct SectionsLayout
{
    juce::Rectangle<int> spectrum, spectrumToggle;
    std::array<juce::Rectangle<int>, kNumBands> strips;
    juce::Rectangle<int> bandsToggle, gateToggle, lfoToggle;
};

// Where a control of the master row goes, and its caption (empty for a switch).
struct MasterCell
{
    juce::Rectangle<int> bounds, caption;
};

// The footer bar and the master row inside it: IN at the left, MIX at the right, OUT and LIMIT
// centred between them.
struct MasterRowLayout
{
    juce::Rectangle<int> bar;
    std::array<MasterCell, (size_t) MasterSlot::count> cells{};

    const MasterCell& operator[](MasterSlot slot) const { return cells[(size_t) slot]; }
    MasterCell& operator[](MasterSlot slot) { return cells[(size_t) slot]; }
};

struct ContentLayout
{
    HeaderLayout header;
    SectionsLayout sections;
    MasterRowLayout masterRow;
};

ContentLayout layoutContent(int width, int height, const SectionFlags& flags) noexcept;
HeaderLayout layoutHeader(int width) noexcept;

// The hover-help box for laid-out text of this size with the pointer at a point of a content of
// this size: below and to the right of the pointer, flipped to its left or above it where the
// box would come near the content's right or bottom edge.
juce::Rectangle<int> helpBoxAt(juce::Point<int> pointer, float textWidth, float textHeight, int width,
                               int height) noexcept;

// A stored scale factor as the editor reads it back: held within 0.5 to 2.0.
float clampScale(double stored) noexcept;
} // namespace layout
} // namespace mw
