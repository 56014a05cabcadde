#pragma once

#include "core/Bands.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace mw
{
// The editor's palette and fonts, read by the look and feel, the content, the small components,
// the spectrum and the band strips alike, so a colour changes in one place. Components name a
// colour by what it is for; its value, and how it fades, brightens or takes an accent, live here.
namespace theme
{
// Surfaces, darkest first.
inline const juce::Colour spectrumBackground{0xFF050505};
inline const juce::Colour background{0xFF080808}; // content, behind everything
inline const juce::Colour panel{0xFF0A0A0A};      // gate and LFO panels of a strip
inline const juce::Colour shapeBackground{0xFF111111};
inline const juce::Colour field{
    0xFF141414}; // header and footer bands, text fields, combo boxes, section bars
inline const juce::Colour button{0xFF1E1E1E}; // buttons, strip background, toggles when off, menus, dialogs
inline const juce::Colour helpBackground{0xFF1E1E1E};
inline const juce::Colour menuHighlight{0xFF333333}; // the menu item under the pointer
inline const juce::Colour transparent{0x00000000};   // outlines that are not to show

// Lines.
inline const juce::Colour grid{0xFF1E1E1E}; // background grid lines of the content and the spectrum
inline const juce::Colour panelOutline{0xFF222222};
inline const juce::Colour controlOutline{0xFF333333}; // section header bars, combo boxes
inline const juce::Colour outline{0xFF444444};        // the preset box, dialogs, text fields
inline const juce::Colour focusedOutline{0xFF888888}; // a text field being typed into
inline const juce::Colour scrollBarThumb{0xFF444444};

// Text and marks.
inline const juce::Colour brightText{0xFFF7F7F7};
inline const juce::Colour dimText{0xFFB4B4B4};
inline const juce::Colour titleText{0xFFFFFFFF};
inline const juce::Colour menuHighlightText{0xFFFFFFFF};
inline const juce::Colour black{0xFF000000}; // text of a toggle that is on
inline const juce::Colour deleteText{0xFFFF4444};
inline const juce::Colour tempoText{0xFF2AFF9B};
inline const juce::Colour gridLabel{0xFF444444}; // the spectrum's frequency labels
inline const juce::Colour collapseTriangle{0xFF999999};
inline const juce::Colour logoInk{0xFFFFFFFF};  // the logo's own colour in its file...
inline const juce::Colour logoTint{0xFFA6A6A6}; // ...drawn as this

// Knobs and sliders.
inline const juce::Colour knobTrack{0xFF2A2A2A};
inline const juce::Colour knobDisc{0xFF1A1A1A};
inline const juce::Colour knobDiscOutline{0xFF303030};
inline constexpr juce::uint32 defaultAccent = 0xFF00AAFF; // controls that carry no accent of their own

// The spectrum display.
inline const juce::Colour spectrumFill{0x1F00FF88};
inline const juce::Colour spectrumLine{0xD900FF88};
inline const juce::Colour draggedHandle{0xFFFFFFFF};

// One accent per band, Low to High; the first is also the editor's highlight colour.
inline constexpr std::array<juce::uint32, kNumBands> bandAccents{0xFFFFD42A, 0xFFFF63D4, 0xFF2AE2FF,
                                                                 0xFFB871FF};
inline constexpr std::array<const char*, kNumBands> bandLabels{"LOW", "LO MID", "HI MID", "HIGH"};
static_assert(bandAccents.back() != 0 && bandLabels.back() != nullptr, "every band has its accent and label");

inline juce::Colour bandAccent(int band)
{
    return juce::Colour(bandAccents[(size_t) juce::jlimit(0, kNumBands - 1, band)]);
}

inline const juce::Colour highlight{bandAccents[0]};
inline const juce::Colour toggleOn{0xD9FFD42A};    // help and LIMIT when on: the highlight at 85 %
inline const juce::Colour helpOutline{0x8CFFD42A}; // the hover-help box: the highlight at 55 %

// What a band's accent becomes where it is used.
inline juce::Colour toggleOnFor(juce::Colour accent)
{
    return accent.withAlpha((juce::uint8) 0xCC);
}

inline juce::Colour choiceOutlineFor(juce::Colour accent)
{
    return accent.withAlpha((juce::uint8) 0x66);
}

inline juce::Colour shapeLineFor(juce::Colour accent)
{
    return accent.withAlpha((juce::uint8) 0xD9);
}

// A control bound to a MIDI controller is visibly paler.
inline juce::Colour boundAccent(juce::Colour accent)
{
    return accent.interpolatedWith(juce::Colour(0xFFFFFFFF), 0.55f);
}

// The ring of a knob waiting for a controller, at pulse 0 to 1.
inline juce::Colour learningRing(juce::Colour accent, float pulse)
{
    return accent.withAlpha((juce::uint8) juce::roundToInt(pulse * 0.7f * 255.0f));
}

// A band strip: dimmed while its band is off, tinted while its grains are frozen, with an
// accent bar along its top.
inline float stripAlpha(bool bandEnabled)
{
    return bandEnabled ? 1.0f : 0.35f;
}

inline juce::Colour frozenTint(juce::Colour accent)
{
    return accent.withAlpha((juce::uint8) 0x1A);
}

inline juce::Colour accentBar(juce::Colour accent, bool bandEnabled, bool frozen)
{
    return !bandEnabled ? accent.withAlpha((juce::uint8) 0x4C) : (frozen ? accent.brighter(0.4f) : accent);
}

// A band's region, centre line and handle in the spectrum, fainter while the band is off.
inline juce::Colour regionFill(juce::Colour accent, bool bandEnabled)
{
    return accent.withAlpha(bandEnabled ? 0.2f : 0.06f);
}

inline juce::Colour regionLine(juce::Colour accent, bool bandEnabled)
{
    return accent.withAlpha(bandEnabled ? 0.9f : 0.3f);
}

inline juce::Colour regionMark(juce::Colour accent, bool bandEnabled)
{
    return bandEnabled ? accent : accent.withAlpha(0.4f);
}

// Buttons: brighter under the pointer, darker while pressed, edged a little brighter still.
inline juce::Colour buttonFill(juce::Colour base, bool highlighted, bool down)
{
    auto c = base;
    if (highlighted)
        c = c.brighter(0.15f);
    if (down)
        c = c.darker(0.15f);
    return c;
}

inline juce::Colour buttonEdge(juce::Colour fill)
{
    return fill.brighter(0.25f);
}

// Disabled text and arrows keep their colour at part of its opacity.
inline juce::Colour withAlphaScaled(juce::Colour c, float proportion)
{
    return c.withAlpha((juce::uint8) juce::jmin(255, juce::roundToInt((float) c.getAlpha() * proportion)));
}

inline juce::Colour disabledLabelText(juce::Colour c)
{
    return withAlphaScaled(c, 0.5f);
}

inline juce::Colour disabledArrow(juce::Colour c)
{
    return withAlphaScaled(c, 0.4f);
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
