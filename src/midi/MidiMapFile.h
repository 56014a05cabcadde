#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace mw
{
// The MIDI controller map file ("midimap.xml"): one <Entry cc=".." param=".."/> per binding
// under a <MidiMap> root, in ascending controller number.
struct MidiMapEntries
{
    std::map<int, juce::String> controllerToParameter;
    std::map<juce::String, int> parameterToController;

    bool operator==(const MidiMapEntries& other) const
    {
        return controllerToParameter == other.controllerToParameter &&
               parameterToController == other.parameterToController;
    }
    bool operator!=(const MidiMapEntries& other) const { return !(*this == other); }
};

// Limits that keep a hostile or broken file from exhausting memory or the stack: a real map
// holds at most 128 short entries, two levels deep.
inline constexpr juce::int64 kMaxMidiMapFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxMidiMapNesting = 64;

// Reads bindings from the text of a map file. Tag names are ignored; entries with a negative
// or missing "cc" or an empty "param" are skipped; a later entry overwrites an earlier one for
// the same key. Returns nothing when the text is not a readable XML document.
std::optional<MidiMapEntries> parseMidiMap(const juce::String& text);
// The same reading of a document already parsed.
MidiMapEntries midiMapFromXml(const juce::XmlElement& root);

// The bindings both maps agree on. A file written by hand can bind a controller or a parameter
// twice; reading it lets the later entry win for each key, and this keeps a binding only where
// it won for both.
MidiMapEntries oneToOne(const MidiMapEntries& entries);

// Several instances share one map file. What the file holds after one of them writes: the file
// as it is now (onDisk) with that instance's own changes on top, which are the differences
// between the bindings it last read or wrote (known) and the bindings it has (current).
// - A binding it made takes its controller and its parameter from whatever else they were bound
//   to on disk: the later change to a controller or a parameter wins, and the map stays
//   one-to-one.
// - A binding it removed (cleared, or lost to a learn) is removed from the file if it is still
//   there. A binding another instance made meanwhile was never known here and stays.
// Bindings it neither made nor removed are the file's. The result is one-to-one.
MidiMapEntries mergeMidiMaps(const MidiMapEntries& onDisk, const MidiMapEntries& known,
                             const MidiMapEntries& current);

// The map as an XML document, entries in ascending controller number.
std::unique_ptr<juce::XmlElement> midiMapToXml(const std::map<int, juce::String>& controllerToParameter);

// The leading decimal integer of a text, read the way the C library reads one (leading
// spaces, an optional sign, digits; 0 when there are none), held within the int range.
int leadingInteger(const juce::String& text);
} // namespace mw
