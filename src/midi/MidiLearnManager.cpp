#include "midi/MidiLearnManager.h"

#include "core/SafeFileWrite.h"
#include "core/UserFolders.h"
#include "midi/MidiMapFile.h"

MidiLearnManager::MidiLearnManager() = default;

MidiLearnManager::~MidiLearnManager()
{
    const juce::ScopedLock sl(lock);
    for (auto& input : midiInputs)
        input->stop();
    midiInputs.clear();
}

void MidiLearnManager::loadMappings(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;

    // Read and parse before taking the lock; only the swap needs it.
    std::optional<mw::MidiMapEntries> entries;
    if (file.getSize() <= mw::kMaxMidiMapFileBytes)
        entries = mw::parseMidiMap(file.loadFileAsString());

    const juce::ScopedLock sl(lock);
    controllerToParameter.clear();
    parameterToController.clear();
    if (entries)
    {
        controllerToParameter = std::move(entries->controllerToParameter);
        parameterToController = std::move(entries->parameterToController);
    }
}

void MidiLearnManager::connectToParameters(juce::AudioProcessorValueTreeState& tree)
{
    parameterTree = &tree;

    const juce::ScopedLock sl(lock);
    for (auto& input : midiInputs)
        input->stop();
    midiInputs.clear();

#if JUCE_LINUX
    // Hardware inputs come through ALSA's sequencer; without its device there is nothing to
    // open, and asking would only make ALSA complain on the host's console.
    if (!juce::File("/dev/snd/seq").exists())
        return;
#endif

    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        if (auto input = juce::MidiInput::openDevice(device.identifier, this))
        {
            input->start();
            midiInputs.push_back(std::move(input));
        }
    }
}

void MidiLearnManager::processControllerChange(int controllerNumber, int controllerValue,
                                               juce::AudioProcessorValueTreeState& tree)
{
    const juce::ScopedLock sl(lock);

    if (learningParameterId.isNotEmpty())
    {
        // A controller drives one parameter and a parameter has one controller: learning
        // takes the controller from whatever it drove and frees the parameter's old one.
        if (auto it = controllerToParameter.find(controllerNumber); it != controllerToParameter.end())
            parameterToController.erase(it->second);
        if (auto it = parameterToController.find(learningParameterId); it != parameterToController.end())
            controllerToParameter.erase(it->second);

        controllerToParameter[controllerNumber] = learningParameterId;
        parameterToController[learningParameterId] = controllerNumber;
        learningParameterId.clear();
        mappingsChanged = true;
        return; // the message that completes learning does not move the parameter
    }

    if (auto it = controllerToParameter.find(controllerNumber); it != controllerToParameter.end())
        if (auto* parameter = tree.getParameter(it->second))
            parameter->setValueNotifyingHost((float) controllerValue / 127.0f);
}

void MidiLearnManager::processMidiMessage(const juce::uint8* data, int numBytes,
                                          juce::AudioProcessorValueTreeState& tree)
{
    // Only complete controller messages: status, controller number, value.
    if (data == nullptr || numBytes < 3 || (data[0] & 0xF0) != 0xB0)
        return;
    processControllerChange(data[1] & 0x7F, data[2] & 0x7F, tree);
}

void MidiLearnManager::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    if (parameterTree != nullptr)
        processMidiMessage(message.getRawData(), message.getRawDataSize(), *parameterTree);
}

void MidiLearnManager::beginLearning(const juce::String& parameterId)
{
    const juce::ScopedLock sl(lock);
    learningParameterId = parameterId;
}

void MidiLearnManager::cancelLearning()
{
    const juce::ScopedLock sl(lock);
    learningParameterId.clear();
}

void MidiLearnManager::clearMapping(const juce::String& parameterId)
{
    const juce::ScopedLock sl(lock);
    if (learningParameterId == parameterId)
        learningParameterId.clear();

    if (auto it = parameterToController.find(parameterId); it != parameterToController.end())
    {
        controllerToParameter.erase(it->second);
        parameterToController.erase(it);
        mappingsChanged = true;
    }
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock sl(lock);
    learningParameterId.clear();
    controllerToParameter.clear();
    parameterToController.clear();
    mappingsChanged = true;
}

int MidiLearnManager::getControllerForParameter(const juce::String& parameterId) const
{
    const juce::ScopedLock sl(lock);
    const auto it = parameterToController.find(parameterId);
    return it != parameterToController.end() ? it->second : -1;
}

juce::String MidiLearnManager::getParameterForController(int controllerNumber) const
{
    const juce::ScopedLock sl(lock);
    const auto it = controllerToParameter.find(controllerNumber);
    return it != controllerToParameter.end() ? it->second : juce::String();
}

juce::String MidiLearnManager::getLearningParameterId() const
{
    const juce::ScopedLock sl(lock);
    return learningParameterId;
}

void MidiLearnManager::saveMappings()
{
    saveMappingsTo(mw::getMidiMapFile());
}

void MidiLearnManager::saveMappingsTo(const juce::File& file)
{
    // The lock is held only to take a snapshot: the audio thread takes the same lock for
    // every controller message and must never wait for the disk.
    std::unique_ptr<juce::XmlElement> xml;
    {
        const juce::ScopedLock sl(lock);
        xml = mw::midiMapToXml(controllerToParameter);
        mappingsChanged = false;
    }

    // Without a documents folder there is no dependable place for the file.
    if (file.getFullPathName().isEmpty())
        return;

    file.getParentDirectory().createDirectory();
    mw::replaceFileContents(file, xml->toString());
}
