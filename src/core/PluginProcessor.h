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
class MottlewispAudioProcessor : public juce::AudioProcessor, private juce::ChangeListener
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
    //
    // The parameter tree writes changed parameters into its state tree (and so into the undo
    // history) only on its own timer, which slows to half a second when nothing changes. Each
    // of these first writes what is still waiting, so a step holds exactly what changed since
    // the previous boundary and undo takes back the edit the user just made.
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    void beginUndoStep(const juce::String& name = {});
    // A press in the editor begins a step, unless the control pressed has already begun one
    // with its change gesture (a knob grabbed, a band handle taken): it may have changed a value
    // since, and a second boundary would split its step.
    void beginUndoStepForPress();
    // Writes parameter changes still waiting for the tree's timer into the open undo step.
    void recordPendingChanges();

    // Host automation is recorded into whatever undo step is open; with nobody at the mouse
    // such a step would grow for as long as the automation plays. A step that holds more
    // than this many changes, while no gesture is going on, is closed so the history's
    // limits can drop it. A RESET or a preset load (at most one change per parameter) fits.
    static constexpr int kMaxChangesPerOpenStep = 256;

    // Members in construction order; destruction runs in reverse.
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
    std::array<std::atomic<float>, kNumBands> displayCenterHz{{200.0f, 1000.0f, 5000.0f, 12000.0f}};
    std::array<std::atomic<float>, kNumBands> displayWidthPercent{{50.0f, 50.0f, 50.0f, 50.0f}};

    MidiLearnManager midiLearn;

    UiSettings uiSettings;

    MultibandEngine engine;

    const ParameterHandles handles;

private:
    // Counts the parameter gestures in progress (a knob held, a preset loading) and notes that
    // some parameter changed, from whatever thread changed it: only atomics, since it runs on the
    // audio thread when a host automates.
    struct ParameterActivity : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { changed = true; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { --gestures; }
        std::atomic<int> gestures{0};
        std::atomic<bool> changed{false};
    };

    mutable juce::CriticalSection stateTreeLock;
    ParameterActivity activity;

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    // With stateTreeLock held.
    void writePendingChangesLocked();
    void updateHostTempo();
    void handleMidiControllers(const juce::MidiBuffer& midiMessages);
    BandDisplayValues displayValues() noexcept { return {displayCenterHz, displayWidthPercent}; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MottlewispAudioProcessor)
};
} // namespace mw
