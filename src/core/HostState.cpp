#include "core/HostState.h"

namespace mw
{
void writeHostState(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    // copyState flushes pending parameter values into the tree under the tree's lock; the XML
    // conversion runs outside it.
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

void fillMissingParameterValues(juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& state)
{
    static const juce::Identifier idKey{"id"}, valueKey{"value"}, paramType{"PARAM"};

    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;

        const auto defaultValue = ranged->convertFrom0to1(ranged->getDefaultValue());
        auto child = state.getChildWithProperty(idKey, ranged->paramID);
        if (!child.isValid())
        {
            child = juce::ValueTree(paramType);
            child.setProperty(idKey, ranged->paramID, nullptr);
            state.appendChild(child, nullptr);
        }
        if (!child.hasProperty(valueKey))
            child.setProperty(valueKey, (double) defaultValue, nullptr);
    }
}

bool restoreHostState(juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return false;

    auto xml = juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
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
