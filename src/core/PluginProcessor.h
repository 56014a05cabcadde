#pragma once

#include "core/ParameterHandles.h"
#include "core/Parameters.h"
#include "core/UiSettings.h"
#include "core/UndoSteps.h"
#include "engine/AnalysisFeed.h"
#include "engine/MultibandEngine.h"
#include "midi/MidiLearnManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace mw
{
// The processor keeps the undo history of the user's edits and hands itself, as UndoSteps, to
// what changes parameters for the user.
class MottlewispAudioProcessor : public juce::AudioProcessor, public UndoSteps
{
public:
    MottlewispAudioProcessor();
    ~MottlewispAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    // Stereo to stereo, mono to stereo (the one input heard on both sides) and mono to mono:
    // the layouts the engine plays as a listener expects. Anything else (a side dropped, surround
    // channels the bands never reach, a bus switched off) is refused, so that a host offers one
    // of these instead.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    // Seeds every random generator of the engine from one value: the same seed and the same
    // input give bit-identical output (tests, reproducible offline renders). Without it the
    // generators are seeded from the operating system.
    void setRandomSeed(juce::uint32 seed);

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The state tree is saved and restored on whatever thread the host chooses, while the
    // editor writes its layout into it and undo and redo change it on the message thread.
    // Everything that reads or writes it outside the parameter tree's own updates goes
    // through these, under one lock, so a saved state is always whole.
    void setUiProperty(const juce::Identifier& key, const juce::var& value);
    juce::var getUiProperty(const juce::Identifier& key, const juce::var& defaultValue) const;

    // The undo history holds what the user did (a drag, a click, a typed value, RESET, a preset
    // load, a drag in the spectrum), each of which wraps its changes in change gestures. A
    // host's automation and a controller bound by MIDI learn never do, and never enter the
    // history: an undo would take back a moment of automation instead of the user's edit, and
    // the automation's next move would throw the redo away. A parameter whose gesture began
    // since the last recording has its change recorded as the user's, from the value it had
    // when the gesture began.
    //
    // Each of these first records what is still waiting, so a step holds exactly what the user
    // changed since the previous boundary and undo takes back the edit the user just made.
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    void beginUndoStep(const juce::String& name = {}) override;
    // A press in the editor begins a step, unless the control pressed has already begun one
    // with its change gesture (a knob grabbed, a band handle taken): it may have changed a value
    // since, and a second boundary would split its step.
    void beginUndoStepForPress();
    // Records the user's changes not yet recorded into the open undo step.
    void recordPendingChanges() override;

    // Members in construction order; destruction runs in reverse.
    // The user's edits. The parameter tree is built without it: the tree writes every change it
    // sees, automation included, into its state on a timer of its own.
    juce::UndoManager undoManager;
    // Where the parameters keep copies of their values for the engine: made before them,
    // gone after them.
    ParameterMirror parameterMirror;
    juce::AudioProcessorValueTreeState parameters;

    juce::AbstractFifo analysisFifo{kAnalysisFifoSize};
    std::array<float, kAnalysisFifoSize> analysisSamples{};

    std::atomic<double> hostBpm{120.0};
    // The rate the engine runs at, for the spectrum display's frequency axis.
    std::atomic<double> analysisSampleRate{44100.0};
    // Where the engine last filtered each band, for the spectrum display; until it first plays,
    // where the parameters start.
    std::array<std::atomic<float>, kNumBands> displayCenterHz = startingValues(BandParam::bandCenter);
    std::array<std::atomic<float>, kNumBands> displayWidthPercent = startingValues(BandParam::bandWidth);

    MidiLearnManager midiLearn;

    UiSettings uiSettings;

    MultibandEngine engine;

    const ParameterHandles handles;

private:
    // Which parameters the user is changing: a gesture's beginning marks its parameter, with the
    // value it had then, until the change is recorded. The callbacks run on whatever thread
    // changes a parameter, the audio thread too: they only store atomics.
    class GestureTracker final : public juce::AudioProcessorListener
    {
    public:
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

        // Gestures begun and not yet ended, on all parameters.
        int gesturesHeld() const noexcept { return held.load(); }
        // Whether some parameter is marked.
        bool anyMarked() const noexcept { return marked.load(); }
        // Message thread: calls record(parameter, valueWhenTaken) for every marked parameter and
        // unmarks those no longer held. A parameter still held stays marked, from its value now.
        template <typename Record>
        void takeMarked(const juce::Array<juce::AudioProcessorParameter*>& all, Record&& record);
        // Unmarks every parameter no longer held: what they did is no edit to record.
        void forgetReleased() noexcept;

    private:
        struct Slot
        {
            std::atomic<int> held{0};
            std::atomic<bool> marked{false};
            std::atomic<float> valueWhenTaken{0.0f}; // normalised
        };
        std::array<Slot, kNumParameters> slots;
        std::atomic<int> held{0};
        std::atomic<bool> marked{false};
    };

    mutable juce::CriticalSection stateTreeLock;
    GestureTracker gestureTracker;

    // One value per band, each band's default of a band parameter.
    static std::array<std::atomic<float>, kNumBands> startingValues(int paramIndex);
    // With stateTreeLock held.
    void recordPendingChangesLocked();
    void updateHostTempo();
    void handleMidiControllers(const juce::MidiBuffer& midiMessages);
    BandDisplayValues displayValues() noexcept { return {displayCenterHz, displayWidthPercent}; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MottlewispAudioProcessor)
};
} // namespace mw
