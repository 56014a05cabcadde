/*
 * Reads and writes the controller map as XML "Entry" elements with "cc" and "param" attributes,
 * held in two maps (controller to parameter and parameter to controller) that are meant to mirror
 * each other. Parsing fills both maps entry by entry, and oneToOne drops any pair on which they
 * disagree. mergeMidiMaps lays one instance's changes onto what the file holds, using bindings as
 * (controller, parameter) pairs, so that each change is applied once and other instances' bindings
 * stay.
 */
#include "midi/MidiMapFile.h"

#include "io/SafeXml.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

namespace mw
{
namespace
{
using Binding = std::pair<int, juce::String>;

// Every binding either map holds (in a one-to-one map both hold the same).
std::set<Binding> bindingsOf(const MidiMapEntries& entries)
{
    std::set<Binding> bindings;
    for (const auto& [controller, parameterId] : entries.controllerToParameter)
        bindings.emplace(controller, parameterId);
    for (const auto& [parameterId, controller] : entries.parameterToController)
        bindings.emplace(controller, parameterId);
    return bindings;
}

// Removes the pair only where it is still bound exactly so, leaving a controller or parameter that
// was since rebound elsewhere untouched.
void unbind(MidiMapEntries& entries, const Binding& binding)
{
    const auto& [controller, parameterId] = binding;
    if (auto it = entries.controllerToParameter.find(controller);
        it != entries.controllerToParameter.end() && it->second == parameterId)
        entries.controllerToParameter.erase(it);
    if (auto it = entries.parameterToController.find(parameterId);
        it != entries.parameterToController.end() && it->second == controller)
        entries.parameterToController.erase(it);
}

// The controller and the parameter leave whatever else they were bound to.
void bind(MidiMapEntries& entries, const Binding& binding)
{
    const auto& [controller, parameterId] = binding;
    if (auto it = entries.controllerToParameter.find(controller); it != entries.controllerToParameter.end())
        entries.parameterToController.erase(it->second);
    if (auto it = entries.parameterToController.find(parameterId); it != entries.parameterToController.end())
        entries.controllerToParameter.erase(it->second);
    entries.controllerToParameter[controller] = parameterId;
    entries.parameterToController[parameterId] = controller;
}
} // namespace

int leadingInteger(const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    errno = 0;
    // strtoll skips leading whitespace, takes a sign and stops at the first non-digit, so "12abc"
    // gives 12; values beyond int are clamped, so a huge number still reads as a large controller
    // number, not a wrapped one.
    const long long value = std::strtoll(utf8, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int) value;
}

std::optional<MidiMapEntries> parseMidiMap(const juce::String& text)
{
    auto root = io::parseXmlWithinDepth(text, kMaxMidiMapNesting);
    if (root == nullptr)
        return std::nullopt;
    return midiMapFromXml(*root);
}

MidiMapEntries midiMapFromXml(const juce::XmlElement& root)
{
    MidiMapEntries entries;
    for (auto* child : root.getChildIterator())
    {
        const int controller =
            child->hasAttribute("cc") ? leadingInteger(child->getStringAttribute("cc")) : -1;
        const auto parameterId = child->getStringAttribute("param");
        if (controller < 0 || parameterId.isEmpty())
            continue;
        // A later entry overwrites per key in each map separately: cc=1 param=a then cc=1 param=b
        // leaves {1:b} beside {a:1, b:1}; oneToOne then keeps only (1,b).
        entries.controllerToParameter[controller] = parameterId;
        entries.parameterToController[parameterId] = controller;
    }
    return entries;
}

MidiMapEntries oneToOne(const MidiMapEntries& entries)
{
    MidiMapEntries agreed;
    // A pair survives only when both maps name each other.
    for (const auto& [controller, parameterId] : entries.controllerToParameter)
        if (auto it = entries.parameterToController.find(parameterId);
            it != entries.parameterToController.end() && it->second == controller)
        {
            agreed.controllerToParameter[controller] = parameterId;
            agreed.parameterToController[parameterId] = controller;
        }
    return agreed;
}

MidiMapEntries mergeMidiMaps(const MidiMapEntries& onDisk, const MidiMapEntries& known,
                             const MidiMapEntries& current)
{
    // Bindings present in known but gone from current are undone on the disk map, and new ones are
    // bound, stealing: known {(1,a)}, current {(2,a)}, disk {(1,a),(2,c),(3,b)} gives
    // {(2,a),(3,b)}.
    const auto before = bindingsOf(known);
    const auto after = bindingsOf(current);
    auto merged = oneToOne(onDisk);
    for (const auto& binding : before)
        if (after.count(binding) == 0)
            unbind(merged, binding);
    for (const auto& binding : after)
        if (before.count(binding) == 0)
            bind(merged, binding);
    // Already one-to-one unless `current` itself binds a key twice (a hand-written file).
    return oneToOne(merged);
}

std::unique_ptr<juce::XmlElement> midiMapToXml(const std::map<int, juce::String>& controllerToParameter)
{
    auto root = std::make_unique<juce::XmlElement>("MidiMap");
    for (const auto& [controller, parameterId] : controllerToParameter)
    {
        auto* entry = root->createNewChildElement("Entry");
        // Only controllerToParameter is written, so a map with disagreeing halves is saved as its
        // controller side.
        entry->setAttribute("cc", controller);
        entry->setAttribute("param", parameterId);
    }
    return root;
}
} // namespace mw
