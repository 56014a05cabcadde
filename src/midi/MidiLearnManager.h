#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

// Binds MIDI continuous controllers to parameters. A knob asks to learn; the next controller
// change binds that controller to the knob's parameter; from then on every message of that
// controller moves the parameter across its whole range. Bindings are per user, kept in the
// controller map file. Controller changes arrive from the host's MIDI (audio thread) and from
// every hardware MIDI input (the framework's input threads); one re-entrant lock guards it all.
class MidiLearnManager : public juce::MidiInputCallback
{
public:
    MidiLearnManager();
    ~MidiLearnManager() override;

    // Replaces the bindings by those of the file. A missing file (or an empty path) leaves the
    // bindings as they are; a file that cannot be read as a map gives no bindings.
    void loadMappings(const juce::File& file);

    // From here on controller changes reach the tree's parameters; opens every hardware MIDI
    // input present now (inputs that cannot be opened are skipped).
    void connectToParameters(juce::AudioProcessorValueTreeState& tree);

    // Learns or applies one controller change (number and value 0 to 127, any channel).
    void processControllerChange(int controllerNumber, int controllerValue, juce::AudioProcessorValueTreeState& tree);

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

    // Writes the map file (where getMidiMapFile says) and clears the changed flag, also when
    // the write fails; a failed write leaves the previous file as it was.
    void saveMappings();
    void saveMappingsTo(const juce::File& file);


private:
    juce::CriticalSection lock;
    juce::String learningParameterId;
    std::map<int, juce::String> controllerToParameter;
    std::map<juce::String, int> parameterToController;
    std::atomic<bool> mappingsChanged{false};
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    std::vector<std::unique_ptr<juce::MidiInput>> midiInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnManager)
};
