#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace mw
{
// The editor's palette and fonts, read by the look and feel, the content, the small components
// and the band strips alike, so a colour changes in one place.
namespace theme
{
// Backgrounds.
inline const juce::Colour background{0xFF080808}; // content
inline const juce::Colour grid{0xFF1E1E1E};       // background grid lines
inline const juce::Colour field{0xFF141414};      // header and footer bands, text fields, combo boxes
inline const juce::Colour button{0xFF1E1E1E};     // buttons, strip background, toggles when off
inline const juce::Colour panel{0xFF0A0A0A};      // gate and LFO panels of a strip
inline const juce::Colour panelOutline{0xFF222222};
inline const juce::Colour transparent{0x00000000}; // outlines that are not to show

// Text.
inline const juce::Colour brightText{0xFFF7F7F7};
inline const juce::Colour dimText{0xFFB4B4B4};
inline const juce::Colour black{0xFF000000}; // text of a toggle that is on
inline const juce::Colour deleteText{0xFFFF4444};
inline const juce::Colour tempoText{0xFF2AFF9B};

// Outlines and accents of the header and footer.
inline const juce::Colour presetOutline{0xFF444444};
inline const juce::Colour toggleOn{0xD9FFD42A}; // help and LIMIT when on: the first accent at 85 %
inline const juce::Colour logoTint{0xFFA6A6A6}; // replaces white in the logo
inline const juce::Colour collapseTriangle{0xFF999999};
inline const juce::Colour collapseOutline{0xFF333333};
inline const juce::Colour shapeBackground{0xFF111111};

// Knobs and sliders.
inline const juce::Colour knobTrack{0xFF2A2A2A};
inline const juce::Colour knobDisc{0xFF1A1A1A};
inline const juce::Colour knobDiscOutline{0xFF303030};
inline constexpr juce::uint32 defaultAccent = 0xFF00AAFF; // controls that carry no accent of their own

// One accent per band, Low to High; the first is also the editor's highlight colour.
inline constexpr std::array<juce::uint32, 4> bandAccents{0xFFFFD42A, 0xFFFF63D4, 0xFF2AE2FF, 0xFFB871FF};
inline constexpr std::array<const char*, 4> bandLabels{"LOW", "LO MID", "HI MID", "HIGH"};

inline juce::Colour bandAccent(int band)
{
    return juce::Colour(bandAccents[(size_t) juce::jlimit(0, 3, band)]);
}

inline juce::Font withKerning(juce::Font font)
{
    font.setExtraKerningFactor(0.08f);
    return font;
}

// Buttons, combo boxes and labels.
inline juce::Font standardFont()
{
    return withKerning(juce::Font("Verdana", 10.0f, juce::Font::plain));
}

// The product name in the header.
inline juce::Font titleFont()
{
    return juce::Font("Verdana", 20.0f, juce::Font::plain);
}

// The editor's monospaced face: "Courier New" where the system has it, otherwise the closest
// face present (Liberation Mono shares its metrics, so boxes and line breaks come out as
// designed), never a name the system cannot draw.
const juce::String& monospacedFaceName();

// The text of the section headers.
inline juce::Font sectionHeaderFont()
{
    return juce::Font(monospacedFaceName(), 9.0f, juce::Font::bold);
}

// The text of the hover-help box.
inline juce::Font helpFont()
{
    return juce::Font(monospacedFaceName(), 12.0f, juce::Font::plain);
}
} // namespace theme
} // namespace mw
