#pragma once

#include "io/FileStamp.h"
#include "midi/MidiMapFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mw
{
// Binds MIDI continuous controllers to parameters. A knob asks to learn; the next controller
// change binds that controller to the knob's parameter; from then on every message of that
// controller moves the parameter across its whole range. Bindings are per user, kept in the
// controller map file. Controller changes arrive from the host's MIDI (audio thread) and from
// every hardware MIDI input (the framework's input threads).
//
// One lock guards the bindings, and it is held only to look them up or change them: a
// parameter is set after the lock is released, since setting it runs every listener of the
// parameter, the host's own included. What the audio thread does under the lock allocates
// nothing: the controllers 0 to 127 have a fixed table of the parameters they move beside the
// maps, and a learn completed there is handed over to the maps by the next call from another
// thread.
//
// Every instance of the plug-in (in one host or in several) shares the map file. An instance
// writes only its own changes, merged into what the file holds at that moment under a lock on
// the file, and takes in what the others wrote when the file changes; see mergeMidiMaps for
// which change wins. File work happens on the message thread, never under the lock above.
class MidiLearnManager : public juce::MidiInputCallback
{
public:
    // A source of controller messages that the manager opened. Destroying it stops and closes
    // it, waiting for a message it may be delivering at that moment.
    class Input
    {
    public:
        virtual ~Input() = default;
    };
    using InputOpener = std::function<std::vector<std::unique_ptr<Input>>(juce::MidiInputCallback&)>;

    // Opens every hardware MIDI input of the system when connected.
    MidiLearnManager();
    // Opens what the opener gives instead (tests use inputs of their own).
    explicit MidiLearnManager(InputOpener opener);
    // Writes unsaved changes, waiting for the map's lock up to a few seconds (longer than a
    // save otherwise waits, never so long that a host closing the instance hangs).
    ~MidiLearnManager() override;

    // Replaces the bindings by those of the file. A missing file (or an empty path) leaves the
    // bindings as they are; a file that cannot be read as a map gives no bindings, and is moved
    // aside beside itself ("midimap.xml.unreadable-<date>-<time>") before anything is written in
    // its place. A file this process may not read is left alone and never written over.
    void loadMappings(const juce::File& file);

    // From here on controller changes reach the tree's parameters; opens the inputs (inputs
    // that cannot be opened are skipped).
    void connectToParameters(juce::AudioProcessorValueTreeState& tree);

    // Learns or applies one controller change (number and value 0 to 127, any channel) to the
    // tree's parameters.
    void processControllerChange(int controllerNumber, int controllerValue,
                                 juce::AudioProcessorValueTreeState& tree);

    // Raw MIDI bytes of one message: complete controller messages are processed, anything
    // else is ignored. Data bytes are read as 7-bit values, and nothing past numBytes.
    void processMidiMessage(const juce::uint8* data, int numBytes, juce::AudioProcessorValueTreeState& tree);

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    void beginLearning(const juce::String& parameterId);
    void cancelLearning();
    void clearMapping(const juce::String& parameterId);
    void clearAllMappings();

    int getControllerForParameter(const juce::String& parameterId) const;
    juce::String getLearningParameterId() const;
    juce::String getParameterForController(int controllerNumber) const;

    bool hasUnsavedChanges() const noexcept { return mappingsChanged.load(); }

    // Grows whenever a binding or the parameter waiting for a controller changes: a view reads
    // it before it asks what it shows, and asks again only when it has grown.
    juce::uint32 getRevision() const noexcept { return revision.load(); }

    // The editor's timer calls this on the message thread: writes unsaved changes as
    // saveMappings does and, at most once a second, takes in the bindings other instances wrote
    // to the map file since this one last read or wrote it, its own unsaved changes on top.
    // Only a look at the file's stamp when nobody wrote it. A file damaged meanwhile is moved
    // aside, and the bindings this instance has are written in its place.
    void syncWithMapFile();

    // Writes the map file (where getMidiMapFile says) when there are unsaved changes. After a
    // failed write the changes stay unsaved and the next attempt waits, longer after every
    // failure (1 s doubling up to a minute), so a broken disk is not hammered.
    void saveMappings();
    // Writes this instance's changes into a map file now: the file is read again and the
    // changes are merged into it under a lock on the file, so that bindings another instance
    // wrote meanwhile are kept. The bindings then are what was written, with any change made
    // during the write on top. Returns false, keeping the changes unsaved, when the write
    // failed or another instance held the lock too long (the previous file is left as it was).
    // Without a documents folder (an empty path) there is nowhere to write: nothing is written
    // and nothing stays unsaved.
    bool saveMappingsTo(const juce::File& file);

    // Milliseconds as juce::Time::getMillisecondCounter counts them: what the look at the map
    // file and the pause after a failed write go by. Tests give the manager a clock of their own.
    using Clock = std::function<juce::uint32()>;
    void setClock(Clock newClock) { clock = std::move(newClock); }

private:
    static constexpr int kControllers = 128;

    // All called with the lock held. Handing a learn over changes no binding anyone can see,
    // so a const query may do it.
    void applyPendingLearn() const;
    void completeLearning(int controllerNumber) noexcept;
    void rebuildControllerTable(juce::AudioProcessorValueTreeState& tree);

    // saveMappingsTo, waiting for the file's lock for up to lockTimeoutMs.
    bool writeMapFile(const juce::File& file, int lockTimeoutMs);

    // Message thread, without the lock: takes in the file when its stamp changed.
    void takeInMapFile(const juce::File& file);
    // With the lock: the bindings become `merged` (the file with this instance's changes up to
    // `snapshot` on top), with the changes made after the snapshot on top again; `onDisk` is
    // now what this instance knows of the file.
    void adoptMapFile(const juce::File& file, const io::FileStamp& stamp, MidiMapEntries onDisk,
                      MidiMapEntries merged, const MidiMapEntries& snapshot);

    mutable juce::CriticalSection lock;
    juce::String learningParameterId;
    juce::RangedAudioParameter* learningParameter = nullptr;
    // controllerToParameter and parameterToController: the bindings this instance has.
    mutable MidiMapEntries bindings;
    // The map file as this instance last read or wrote it: what the bindings hold beyond it, or
    // lack of it, are this instance's own changes.
    juce::File knownFile;
    io::FileStamp knownStamp;
    MidiMapEntries knownOnDisk;

    // What each controller moves, resolved against tableTree; the audio thread's view.
    std::array<juce::RangedAudioParameter*, kControllers> controllerTable{};
    juce::AudioProcessorValueTreeState* tableTree = nullptr;
    // A learn completed without allocating, waiting to be written into the maps.
    struct PendingLearn
    {
        int controller = -1;
        juce::String parameterId;
    };
    mutable PendingLearn pendingLearn;

    std::atomic<bool> mappingsChanged{false};
    std::atomic<juce::uint32> revision{0};
    std::atomic<bool> closing{false};
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    InputOpener openInputs;
    std::vector<std::unique_ptr<Input>> inputs;

    // Message thread only.
    Clock clock = [] { return juce::Time::getMillisecondCounter(); };
    juce::uint32 nextSaveAttemptMs = 0;
    int saveRetryDelayMs = 0;
    juce::uint32 nextFileCheckMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnManager)
};
} // namespace mw
