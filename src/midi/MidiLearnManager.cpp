#include "midi/MidiLearnManager.h"

#include "io/FileLock.h"
#include "io/MoveAside.h"
#include "io/SafeFileWrite.h"
#include "io/SafeXml.h"
#include "io/UserFolders.h"

namespace mw
{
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
constexpr int kFileCheckIntervalMs = 1000;
// Another instance holds the file's lock only to read and write a few kilobytes.
constexpr int kFileLockTimeoutMs = 1000;
// An instance that goes has no later attempt: it waits longer for a holder that is slow (a busy
// disk, a network folder), but never so long that a host closing it seems to hang.
constexpr int kClosingLockTimeoutMs = 4000;

struct MapRead
{
    enum class Outcome
    {
        read,       // the bindings the file holds; none when there is no file
        mayNotRead, // there, but not to be read by this process: never to be written over
        damaged,    // not a map (cut short, damaged, hostile): to be moved aside
    };
    Outcome outcome = Outcome::read;
    MidiMapEntries entries;
    io::FileStamp stamp; // the file as it was just before it was read
};

MapRead readMapFile(const juce::File& file)
{
    auto read = io::readXmlFile(file, kMaxMidiMapFileBytes, kMaxMidiMapNesting);
    MapRead result;
    result.stamp = read.stamp;
    switch (read.outcome)
    {
        case io::XmlFileRead::Outcome::missing: break;
        case io::XmlFileRead::Outcome::read: result.entries = midiMapFromXml(*read.root); break;
        case io::XmlFileRead::Outcome::unreadable: result.outcome = MapRead::Outcome::mayNotRead; break;
        case io::XmlFileRead::Outcome::damaged: result.outcome = MapRead::Outcome::damaged; break;
    }
    return result;
}

// A map that cannot be read still holds the user's bindings: it is moved aside, beside itself,
// before anything is written in its place, and only while it is still the file that was read
// (another instance may have moved it already and written a good map). Called with the file's
// lock held. True when the damaged file is out of the way.
bool setDamagedMapAside(const juce::File& file, const io::FileStamp& readStamp)
{
    if (io::FileStamp::of(file) != readStamp)
        return false;
    return io::moveAside(file, "unreadable").getFullPathName().isNotEmpty();
}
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
        tableTree = nullptr; // the tree may be gone already; nothing plays through the table now
    }
    toClose.clear();

    // A binding learned while no editor was open would otherwise be lost with the instance.
    if (mappingsChanged)
        writeMapFile(io::getMidiMapFile(), kClosingLockTimeoutMs);
}

void MidiLearnManager::loadMappings(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;

    // Read and parse before taking the lock; only the swap needs it.
    auto read = readMapFile(file);
    if (read.outcome == MapRead::Outcome::damaged)
    {
        // Left in place when another instance holds the lock: the first write moves it then.
        const io::ExclusiveFileLock fileLock(file, kFileLockTimeoutMs);
        if ((fileLock.isLocked() || fileLock.locksUnsupported()) && setDamagedMapAside(file, read.stamp))
            read.stamp = io::FileStamp::of(file);
    }

    const juce::ScopedLock sl(lock);
    pendingLearn = {};
    bindings = read.entries;
    knownFile = file;
    knownStamp = read.stamp;
    knownOnDisk = std::move(read.entries);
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
    for (const auto& [controller, parameterId] : bindings.controllerToParameter)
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
    auto& [controllerToParameter, parameterToController] = bindings;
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

    auto& [controllerToParameter, parameterToController] = bindings;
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
    bindings = {};
    controllerTable.fill(nullptr);
    mappingsChanged = true;
    ++revision;
}

int MidiLearnManager::getControllerForParameter(const juce::String& parameterId) const
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
    const auto it = bindings.parameterToController.find(parameterId);
    return it != bindings.parameterToController.end() ? it->second : -1;
}

juce::String MidiLearnManager::getParameterForController(int controllerNumber) const
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
    const auto it = bindings.controllerToParameter.find(controllerNumber);
    return it != bindings.controllerToParameter.end() ? it->second : juce::String();
}

juce::String MidiLearnManager::getLearningParameterId() const
{
    const juce::ScopedLock sl(lock);
    return learningParameterId;
}

void MidiLearnManager::syncWithMapFile()
{
    if (hasUnsavedChanges())
        saveMappings();

    const auto now = clock();
    if (now < nextFileCheckMs)
        return;
    nextFileCheckMs = now + (juce::uint32) kFileCheckIntervalMs;
    takeInMapFile(io::getMidiMapFile());
}

void MidiLearnManager::takeInMapFile(const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    // The stamp is taken before the file is read: a write in between is read now and seen
    // again as a change next time, never missed. Writers replace the file whole, so reading it
    // needs no lock.
    const auto stamp = io::FileStamp::of(file);
    MidiMapEntries snapshot, known;
    {
        const juce::ScopedLock sl(lock);
        if (file == knownFile && stamp == knownStamp)
            return;
        applyPendingLearn();
        snapshot = bindings;
        // A file this instance never read: every binding it has is its own.
        if (file == knownFile)
            known = knownOnDisk;
    }

    auto read = readMapFile(file);
    if (read.outcome == MapRead::Outcome::mayNotRead)
        return;
    if (read.outcome == MapRead::Outcome::damaged)
    {
        // Damaged since this instance last looked: its bindings are not taken for none. Once the
        // file is out of the way, the bindings this instance has are written in its place;
        // otherwise the first write tries again.
        bool setAside = false;
        {
            const io::ExclusiveFileLock fileLock(file, kFileLockTimeoutMs);
            setAside =
                (fileLock.isLocked() || fileLock.locksUnsupported()) && setDamagedMapAside(file, read.stamp);
        }
        const juce::ScopedLock sl(lock);
        knownFile = file;
        knownStamp = setAside ? io::FileStamp::of(file) : read.stamp;
        if (setAside)
        {
            knownOnDisk = {};
            mappingsChanged = true;
        }
        return;
    }

    auto onDisk = oneToOne(read.entries);
    auto merged = mergeMidiMaps(onDisk, known, snapshot);
    adoptMapFile(file, stamp, std::move(onDisk), std::move(merged), snapshot);
}

void MidiLearnManager::adoptMapFile(const juce::File& file, const io::FileStamp& stamp, MidiMapEntries onDisk,
                                    MidiMapEntries merged, const MidiMapEntries& snapshot)
{
    const juce::ScopedLock sl(lock);
    applyPendingLearn();
    knownFile = file;
    knownStamp = stamp;
    knownOnDisk = std::move(onDisk);
    if (bindings != snapshot) // changed while the file was read or written: those changes stay on top
        merged = mergeMidiMaps(merged, snapshot, bindings);
    if (merged == bindings)
        return;
    bindings = std::move(merged);
    if (tableTree != nullptr)
        rebuildControllerTable(*tableTree);
    ++revision;
}

void MidiLearnManager::saveMappings()
{
    if (!mappingsChanged || clock() < nextSaveAttemptMs)
        return;

    if (saveMappingsTo(io::getMidiMapFile()))
    {
        saveRetryDelayMs = 0;
        nextSaveAttemptMs = 0;
        return;
    }
    saveRetryDelayMs = juce::jlimit(kFirstRetryDelayMs, kLongestRetryDelayMs, saveRetryDelayMs * 2);
    nextSaveAttemptMs = clock() + (juce::uint32) saveRetryDelayMs;
}

bool MidiLearnManager::saveMappingsTo(const juce::File& file)
{
    return writeMapFile(file, kFileLockTimeoutMs);
}

bool MidiLearnManager::writeMapFile(const juce::File& file, int lockTimeoutMs)
{
    // The lock is held only to take a snapshot: the audio thread takes the same lock for
    // every controller message and must never wait for the disk.
    MidiMapEntries snapshot, known;
    {
        const juce::ScopedLock sl(lock);
        applyPendingLearn();
        snapshot = bindings;
        // A file this instance never read: every binding it has is its own.
        if (file == knownFile)
            known = knownOnDisk;
        mappingsChanged = false;
    }

    // Without a documents folder there is no dependable place for the file.
    if (file.getFullPathName().isEmpty())
        return true;

    // Another instance may be making the same folders: its mkdir makes ours fail half way.
    const auto folder = file.getParentDirectory();
    for (int attempt = 0; attempt < 3 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();

    MidiMapEntries written;
    io::FileStamp stamp;
    bool wrote = false;
    {
        // Reading, merging and writing under the file's lock: no other instance writes between
        // this one's reading and its writing, so none of their bindings is lost.
        const io::ExclusiveFileLock fileLock(file, lockTimeoutMs);
        if (fileLock.isLocked() || fileLock.locksUnsupported())
        {
            auto read = readMapFile(file);
            // Once a damaged map is out of the way, every binding this instance has is written.
            if (read.outcome == MapRead::Outcome::damaged && setDamagedMapAside(file, read.stamp))
            {
                read.outcome = MapRead::Outcome::read;
                known = {};
            }
            if (read.outcome == MapRead::Outcome::read)
            {
                written = mergeMidiMaps(read.entries, known, snapshot);
                const auto xml = midiMapToXml(written.controllerToParameter);
                wrote = io::replaceFileContents(file, xml->toString()).wasOk();
                stamp = io::FileStamp::of(file); // before anyone else can write
            }
        }
    }
    if (!wrote)
    {
        mappingsChanged = true; // still to be written, on a later attempt
        return false;
    }

    auto merged = written;
    adoptMapFile(file, stamp, std::move(written), std::move(merged), snapshot);
    return true;
}
} // namespace mw
