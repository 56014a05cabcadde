#include "core/HostState.h"

#include "io/SafeXml.h"

#include <cmath>
#include <unordered_map>

namespace mw
{
namespace
{
// The state is two levels deep; a blob nesting far deeper is not one of ours.
constexpr int kMaxHostStateNesting = 64;

// Gives every parameter a "PARAM" child with a "value" in `state`, adding the parameter's
// default where the child or its value is missing or its value is not a finite number.
void fillMissingParameterValues(juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state)
{
    static const juce::Identifier idKey{"id"}, valueKey{"value"}, paramType{"PARAM"};

    // The children by ID, gathered once: asking the tree for each parameter's child compared
    // every ID with every other. Where an ID comes twice, the first child counts, as in the
    // tree's own search.
    std::unordered_map<juce::String, juce::ValueTree> childrenById;
    childrenById.reserve((size_t) state.getNumChildren());
    for (const auto& child : state)
        if (child.hasProperty(idKey))
            childrenById.emplace(child.getProperty(idKey).toString(), child);

    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;

        const auto defaultValue = ranged->convertFrom0to1(ranged->getDefaultValue());
        const auto found = childrenById.find(ranged->paramID);
        auto child = found != childrenById.end() ? found->second : juce::ValueTree();
        if (!child.isValid())
        {
            child = juce::ValueTree(paramType);
            child.setProperty(idKey, ranged->paramID, nullptr);
            state.appendChild(child, nullptr);
        }
        // A value that is no number at all ("nan", "inf") counts as missing: a parameter must
        // never hold one.
        if (!child.hasProperty(valueKey) || !std::isfinite((double) child.getProperty(valueKey)))
            child.setProperty(valueKey, (double) defaultValue, nullptr);
    }
}

// The XML of a host blob: the header checked as the framework checks it (at least nine bytes,
// the magic number, a positive length, cut to the bytes present), the text read as the
// framework reads text files and parsed only when checkXmlForParser accepts it; null otherwise.
std::unique_ptr<juce::XmlElement> xmlFromHostBlob(const void* data, int sizeInBytes)
{
    // The framework's header, read as the framework reads it; the text behind it is checked
    // before it reaches the parser.
    constexpr juce::uint32 kMagic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != kMagic)
        return nullptr;
    const auto length = (int) juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return nullptr;
    // Read as the framework reads text files: bytes that are not UTF-8 as Windows-1252 (its
    // UTF-8 reading would step past the end of a sequence the blob cuts short). From a copy that
    // ends in a zero byte, as a file's text does: it looks one byte beyond a text that is only a
    // byte-order mark.
    const int textBytes = juce::jmin(sizeInBytes - 8, length);
    juce::MemoryBlock copy(juce::addBytesToPointer(data, 8), (size_t) textBytes);
    copy.append("", 1);
    const auto text = juce::String::createStringFromData(copy.getData(), textBytes);
    return io::parseXmlWithinDepth(text, kMaxHostStateNesting);
}

} // namespace

void writeHostState(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    // copyState flushes pending parameter values into the tree under the tree's lock; the XML
    // conversion runs outside it.
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

bool restoreHostState(juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    auto xml = xmlFromHostBlob(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(parameters.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return false;

    // The framework would leave parameters that the blob does not mention at their current
    // values; a restored project must instead find them at their defaults.
    fillMissingParameterValues(parameters, tree);

    // Replacing the state also clears the undo history, under the tree's own lock.
    parameters.replaceState(tree);
    return true;
}
} // namespace mw
