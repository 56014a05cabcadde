#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

// The MIDI controller map file ("midimap.xml"): one <Entry cc=".." param=".."/> per binding
// under a <MidiMap> root, in ascending controller number.
namespace mw
{
struct MidiMapEntries
{
    std::map<int, juce::String> controllerToParameter;
    std::map<juce::String, int> parameterToController;
};

// Limits that keep a hostile or broken file from exhausting memory or the stack: a real map
// holds at most 128 short entries, two levels deep.
inline constexpr juce::int64 kMaxMidiMapFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxMidiMapNesting = 64;

// Reads bindings from the text of a map file. Tag names are ignored; entries with a negative
// or missing "cc" or an empty "param" are skipped; a later entry overwrites an earlier one for
// the same key. Returns nothing when the text is not a readable XML document.
std::optional<MidiMapEntries> parseMidiMap(const juce::String& text);

// The map as an XML document, entries in ascending controller number.
std::unique_ptr<juce::XmlElement> midiMapToXml(const std::map<int, juce::String>& controllerToParameter);

// The leading decimal integer of a text, read the way the C library reads one (leading
// spaces, an optional sign, digits; 0 when there are none), held within the int range.
int leadingInteger(const juce::String& text);
} // namespace mw
