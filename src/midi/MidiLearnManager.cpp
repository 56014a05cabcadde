#include "midi/MidiLearnManager.h"

#include "core/SafeFileWrite.h"
#include "core/SafeXml.h"
#include "core/UserFolders.h"
#include "midi/MidiMapFile.h"

namespace
{
// A hardware input opened through the framework. Closing it waits for the framework's input
// thread to finish delivering a message.
class HardwareInput : public MidiLearnManager::Input
{
public:
    explicit HardwareInput(std::unique_ptr<juce::MidiInput> in) : input(std::move(in)) { input->start(); }
    ~HardwareInput() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

std::vector<std::unique_ptr<MidiLearnManager::Input>> openHardwareInputs(juce::MidiInputCallback& callback)
{
    std::vector<std::unique_ptr<MidiLearnManager::Input>> opened;
#if JUCE_LINUX
    // Hardware inputs come through ALSA's sequencer; without its device there is nothing to
    // open, and asking would only make ALSA complain on the host's console.
    if (!juce::File("/dev/snd/seq").exists())
        return opened;
#endif
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (auto input = juce::MidiInput::openDevice(device.identifier, &callback))
            opened.push_back(std::make_unique<HardwareInput>(std::move(input)));
    return opened;
}

constexpr int kFirstRetryDelayMs = 1000;
constexpr int kLongestRetryDelayMs = 60000;
} // namespace

MidiLearnManager::MidiLearnManager() : MidiLearnManager(openHardwareInputs) {}

MidiLearnManager::MidiLearnManager(InputOpener opener) : openInputs(std::move(opener)) {}

MidiLearnManager::~MidiLearnManager()
{
    // Closing an input waits for the message it may be delivering, and delivering takes the
    // lock: the inputs are closed without holding it. Messages arriving meanwhile are dropped.
    closing = true;
    std::vector<std::unique_ptr<Input>> toClose;
    {
        const juce::ScopedLock sl(lock);
        toClose.swap(inputs);
    }
    toClose.clear();

    // A binding learned while no editor was open would otherwise be lost with the instance.
    if (mappingsChanged)
        saveMappingsTo(mw::getMidiMapFile());
}

void MidiLearnManager::loadMappings(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;

    // Read and parse before taking the lock; only the swap needs it.
    std::optional<mw::MidiMapEntries> entries;
    if (juce::String text; mw::readTextFileWithin(file, mw::kMaxMidiMapFileBytes, text))
        entries = mw::parseMidiMap(text);

    const juce::ScopedLock sl(lock);
    pendingLearn = {};
    controllerToParameter.clear();
    parameterToController.clear();
    if (entries)
    {
        controllerToParameter = std::move(entries->controllerToParameter);
        parameterToController = std::move(entries->parameterToController);
    }
    if (tableTree != nullptr)
        rebuildControllerTable(*tableTree);
    ++revision;
}

void MidiLearnManager::connectToParameters(juce::AudioProcessorValueTreeState& tree)
{
    std::vector<std::unique_ptr<Input>> previous;
    {
        const juce::ScopedLock sl(lock);
        parameterTree = &tree;
        rebuildControllerTable(tree);
        previous.swap(inputs);
    }
    previous.clear(); // closed without the lock, as in the destructor

    auto opened = openInputs != nullptr ? openInputs(*this) : std::vector<std::unique_ptr<Input>>();
    const juce::ScopedLock sl(lock);
    inputs = std::move(opened);
}

void MidiLearnManager::rebuildControllerTable(juce::AudioProcessorValueTreeState& tree)
{
    applyPendingLearn();
    tableTree = &tree;
    controllerTable.fill(nullptr);
    for (const auto& [controller, parameterId] : controllerToParameter)
        if (controller >= 0 && controller < kControllers)
            controllerTable[(size_t) controller] = tree.getParameter(parameterId);
    learningParameter = learningParameterId.isNotEmpty() ? tree.getParameter(learningParameterId) : nullptr;
}

void MidiLearnManager::applyPendingLearn() const
{
    if (pendingLearn.controller < 0)
        return;

    // A controller drives one parameter and a parameter has one controller: learning takes
    // the controller from whatever it drove and frees the parameter's old one.
    const int controller = pendingLearn.controller;
    const auto& parameterId = pendingLearn.parameterId;
    if (auto it = controllerToParameter.find(controller); it != controllerToParameter.end())
        parameterToController.erase(it->second);
    if (auto it = parameterToController.find(parameterId); it != parameterToController.end())
        controllerToParameter.erase(it->second);
    controllerToParameter[controller] = parameterId;
    parameterToController[parameterId] = controller;
    pendingLearn = {};
}

void MidiLearnManager::completeLearning(int controller) noexcept
{
    // The table follows the stealing rules at once; the maps follow when another thread next
    // asks. Copying and clearing the ID only moves a reference: nothing is allocated or freed.
    for (auto& target : controllerTable)
        if (target != nullptr && target == learningParameter)
            target = nullptr;
    controllerTable[(size_t) controller] = learningParameter;
    pendingLearn.controller = controller;
    pendingLearn.parameterId = learningParameterId;
    learningParameterId = juce::String();
    learningParameter = nullptr;
    mappingsChanged = true;
    ++revision;
}

void MidiLearnManager::processControllerChange(int controllerNumber, int controllerValue,
                                               juce::AudioProcessorValueTreeState& tree)
{
    if (controllerNumber < 0 || controllerNumber >= kControllers)
        return;

    juce::RangedAudioParameter* target = nullptr;
    {
        const juce::ScopedLock sl(lock);
        // Only a manager that was never connected meets another tree here (never the audio
        // thread of a plug-in, whose manager is connected when it is built).
        if (&tree != tableTree)
            rebuildControllerTable(tree);

        if (learningParameterId.isNotEmpty())
        {
            // A learn waits for the message thread to hand the previous one over first.
            if (pendingLearn.controller < 0)
                completeLearning(controllerNumber);
            return; // the message that completes learning does not move the parameter
        }
        target = controllerTable[(size_t) controllerNumber];
    }

    if (target != nullptr)
        target->setValueNotifyingHost((float) controllerValue / 127.0f);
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
    if (closing)
        return;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    {
        // Inputs of an earlier connection may still deliver while a new one is made.
        const juce::ScopedLock sl(lock);
        tree = parameterTree;
    }
    if (tree != nullptr)
        processMidiMessage(message.getRawData(), message.getRawDataSize(), *tree);
}

void MidiLearnManager::beginLearning(const juce::String& parameterId)
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
    learningParameterId = parameterId;
    learningParameter = tableTree != nullptr ? tableTree->getParameter(parameterId) : nullptr;
    ++revision;
}

void MidiLearnManager::cancelLearning()
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
    learningParameterId.clear();
    learningParameter = nullptr;
    ++revision;
}

void MidiLearnManager::clearMapping(const juce::String& parameterId)
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
    if (learningParameterId == parameterId)
    {
        learningParameterId.clear();
        learningParameter = nullptr;
    }

    if (auto it = parameterToController.find(parameterId); it != parameterToController.end())
    {
        const int controller = it->second;
        controllerToParameter.erase(controller);
        parameterToController.erase(it);
        if (controller >= 0 && controller < kControllers)
            controllerTable[(size_t) controller] = nullptr;
        mappingsChanged = true;
    }
    ++revision;
}

void MidiLearnManager::clearAllMappings()
{
    const juce::ScopedLock sl(lock);
    pendingLearn = {};
    learningParameterId.clear();
    learningParameter = nullptr;
    controllerToParameter.clear();
    parameterToController.clear();
    controllerTable.fill(nullptr);
    mappingsChanged = true;
    ++revision;
}

int MidiLearnManager::getControllerForParameter(const juce::String& parameterId) const
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
    const auto it = parameterToController.find(parameterId);
    return it != parameterToController.end() ? it->second : -1;
}

juce::String MidiLearnManager::getParameterForController(int controllerNumber) const
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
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
    if (!mappingsChanged || juce::Time::getMillisecondCounter() < nextSaveAttemptMs)
        return;

    if (saveMappingsTo(mw::getMidiMapFile()))
    {
        saveRetryDelayMs = 0;
        nextSaveAttemptMs = 0;
        return;
    }
    saveRetryDelayMs = juce::jlimit(kFirstRetryDelayMs, kLongestRetryDelayMs, saveRetryDelayMs * 2);
    nextSaveAttemptMs = juce::Time::getMillisecondCounter() + (juce::uint32) saveRetryDelayMs;
}

bool MidiLearnManager::saveMappingsTo(const juce::File& file)
{
    // The lock is held only to take a snapshot: the audio thread takes the same lock for
    // every controller message and must never wait for the disk.
    std::unique_ptr<juce::XmlElement> xml;
    {
        const juce::ScopedLock sl(lock);
        applyPendingLearn();
        xml = mw::midiMapToXml(controllerToParameter);
        mappingsChanged = false;
    }

    // Without a documents folder there is no dependable place for the file.
    if (file.getFullPathName().isEmpty())
        return true;

    file.getParentDirectory().createDirectory();
    if (mw::replaceFileContents(file, xml->toString()).wasOk())
        return true;
    mappingsChanged = true; // still to be written, on a later attempt
    return false;
}
