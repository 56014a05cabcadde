#include "core/PluginProcessor.h"

#include "core/HostState.h"
#include "core/Identity.h"
#include "core/ParameterEdit.h"
#include "editor/PluginEditor.h"
#include "io/UserFolders.h"
#include "presets/FactoryPresets.h"

#include <utility>

namespace mw
{
MottlewispAudioProcessor::MottlewispAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      undoManager(1000000, 99),
      // No undo manager for the tree: it would record every value its timer writes, a host's
      // automation too, into whatever step is open. The processor records the user's edits.
      parameters(*this, nullptr, juce::Identifier("Parameters"), createParameterLayout(parameterMirror)),
      uiSettings(kPluginName),
      handles(parameters)
{
    // The map is read before the manager reaches the parameters, so a controller arriving
    // from a hardware input already finds its binding.
    midiLearn.loadMappings(io::getMidiMapFile());
    midiLearn.connectToParameters(parameters);
    // Before any editor lists the preset folder, so a new user's preset box shows the bank the
    // first time it opens. It may read the settings file again, so it comes before what reads it.
    if (auto* settings = uiSettings.settingsFile.get())
        installFactoryBank(*settings);
    uiSettings.applyToState(parameters.state);

    addListener(&gestureTracker);
}

MottlewispAudioProcessor::~MottlewispAudioProcessor()
{
    removeListener(&gestureTracker);
}

namespace
{
template <size_t... band>
std::array<std::atomic<float>, sizeof...(band)>
atomicsHolding(const std::array<float, sizeof...(band)>& values, std::index_sequence<band...>)
{
    return {{values[band]...}};
}
} // namespace

std::array<std::atomic<float>, kNumBands> MottlewispAudioProcessor::startingValues(int paramIndex)
{
    return atomicsHolding(bandParameterTable()[(size_t) paramIndex].defaults,
                          std::make_index_sequence<kNumBands>{});
}

const juce::String MottlewispAudioProcessor::getName() const
{
    return kPluginName;
}

void MottlewispAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int channels = juce::jmax(getTotalNumInputChannels(), getTotalNumOutputChannels());
    analysisSampleRate.store(sampleRate, std::memory_order_relaxed);
    engine.prepare(sampleRate, maximumExpectedSamplesPerBlock, channels, handles, displayValues());
}

void MottlewispAudioProcessor::releaseResources()
{
    engine.releaseResources();
}

void MottlewispAudioProcessor::updateHostTempo()
{
    // Without a play head, a position or a tempo the last known tempo stands.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store(*bpm > 0.0 ? *bpm : 120.0, std::memory_order_relaxed);
}

void MottlewispAudioProcessor::handleMidiControllers(const juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
        midiLearn.processMidiMessage(metadata.data, metadata.numBytes, parameters);
}

bool MottlewispAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    return layouts.inputBuses.size() == 1 && layouts.outputBuses.size() == 1 &&
           ((out == stereo && (in == stereo || in == mono)) || (out == mono && in == mono));
}

void MottlewispAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    updateHostTempo();
    handleMidiControllers(midiMessages);

    // The engine plays the output bus's channels. A host's buffer may hold more (it need not
    // clear them): no input feeds those, and what the host left there must not come out.
    const int playing = juce::jmin(numChannels, getTotalNumOutputChannels());
    for (int ch = playing; ch < numChannels; ++ch)
        buffer.clear(ch, 0, numSamples);
    if (playing == 0)
        return;
    // A mono input feeds both sides of a stereo output; the second channel holds no input.
    if (getTotalNumInputChannels() == 1 && playing > 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, numSamples);
    // The channels played, without the rest (no allocation: at most two channel pointers).
    juce::AudioBuffer<float> played(buffer.getArrayOfWritePointers(), playing, numSamples);

    engine.applyInputGain(played, decibelsToGain(handles.readDryInDb()));
    pushAnalysisSamples(analysisFifo, analysisSamples.data(), played.getReadPointer(0), numSamples);
    engine.process(played, hostBpm.load(std::memory_order_relaxed), handles, displayValues());
}

double MottlewispAudioProcessor::getTailLengthSeconds() const
{
    // After the input stops, grains go on reading the capture ring until silence has filled
    // it, and the last of them may be as long as the longest grain size.
    const double rate = analysisSampleRate.load(std::memory_order_relaxed);
    const double longestGrainSeconds = (double) bandParameterTable()[BandParam::grainSize].maximum / 1000.0;
    return (double) kCaptureLength / rate + longestGrainSeconds;
}

bool MottlewispAudioProcessor::acceptsMidi() const
{
    return true;
}

bool MottlewispAudioProcessor::producesMidi() const
{
    return false;
}

bool MottlewispAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* MottlewispAudioProcessor::createEditor()
{
    return new MottlewispAudioProcessorEditor(*this);
}

bool MottlewispAudioProcessor::hasEditor() const
{
    return true;
}

int MottlewispAudioProcessor::getNumPrograms()
{
    return 1;
}

int MottlewispAudioProcessor::getCurrentProgram()
{
    return 0;
}

void MottlewispAudioProcessor::setCurrentProgram(int index)
{
    juce::ignoreUnused(index);
}

const juce::String MottlewispAudioProcessor::getProgramName(int index)
{
    juce::ignoreUnused(index);
    return {};
}

void MottlewispAudioProcessor::changeProgramName(int index, const juce::String& newName)
{
    juce::ignoreUnused(index, newName);
}

void MottlewispAudioProcessor::setRandomSeed(juce::uint32 seed)
{
    engine.setRandomSeed(seed);
}

void MottlewispAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl(stateTreeLock);
    writeHostState(parameters, destData);
}

void MottlewispAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl(stateTreeLock);
    // A restored project starts a history of its own; a refused state leaves the history as it is.
    if (restoreHostState(parameters, data, sizeInBytes))
    {
        gestureTracker.forgetReleased();
        undoManager.clearUndoHistory();
    }
}

void MottlewispAudioProcessor::setUiProperty(const juce::Identifier& key, const juce::var& value)
{
    // Layout never enters the undo history.
    const juce::ScopedLock sl(stateTreeLock);
    parameters.state.setProperty(key, value, nullptr);
}

juce::var MottlewispAudioProcessor::getUiProperty(const juce::Identifier& key,
                                                  const juce::var& defaultValue) const
{
    const juce::ScopedLock sl(stateTreeLock);
    return parameters.state.getProperty(key, defaultValue);
}

void MottlewispAudioProcessor::GestureTracker::audioProcessorParameterChangeGestureBegin(
    juce::AudioProcessor* processor, int index)
{
    const auto& all = processor->getParameters();
    if (index < 0 || index >= kNumParameters || index >= all.size())
        return;
    auto& slot = slots[(size_t) index];
    // A second gesture before the first was recorded changes on from the same value.
    if (!slot.marked.load())
    {
        slot.valueWhenTaken = all.getUnchecked(index)->getValue();
        slot.marked = true;
    }
    ++slot.held;
    ++held;
    marked = true;
}

void MottlewispAudioProcessor::GestureTracker::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*,
                                                                                       int index)
{
    if (index < 0 || index >= kNumParameters)
        return;
    --slots[(size_t) index].held;
    --held;
}

template <typename Record>
void MottlewispAudioProcessor::GestureTracker::takeMarked(
    const juce::Array<juce::AudioProcessorParameter*>& all, Record&& record)
{
    if (!marked.exchange(false))
        return;
    for (int i = 0; i < juce::jmin(kNumParameters, all.size()); ++i)
    {
        auto& slot = slots[(size_t) i];
        if (!slot.marked.load())
            continue;
        const float taken = slot.valueWhenTaken.load();
        if (slot.held.load() > 0)
        {
            slot.valueWhenTaken = all.getUnchecked(i)->getValue();
            marked = true;
        }
        else
        {
            slot.marked = false;
        }
        record(*all.getUnchecked(i), taken);
    }
}

void MottlewispAudioProcessor::GestureTracker::forgetReleased() noexcept
{
    bool stillMarked = false;
    for (auto& slot : slots)
    {
        if (slot.held.load() > 0)
            stillMarked = stillMarked || slot.marked.load();
        else
            slot.marked = false;
    }
    marked = stillMarked;
}

void MottlewispAudioProcessor::recordPendingChangesLocked()
{
    gestureTracker.takeMarked(getParameters(),
                              [this](juce::AudioProcessorParameter& parameter, float before) {
                                  const float after = parameter.getValue();
                                  if (after != before)
                                      undoManager.perform(new ParameterEdit(parameter, before, after, true));
                              });
}

void MottlewispAudioProcessor::recordPendingChanges()
{
    // Called on every editor tick: without a gesture since the last recording there is nothing to do.
    if (!gestureTracker.anyMarked())
        return;
    const juce::ScopedLock sl(stateTreeLock);
    recordPendingChangesLocked();
}

bool MottlewispAudioProcessor::undo()
{
    const juce::ScopedLock sl(stateTreeLock);
    recordPendingChangesLocked();
    return undoManager.undo();
}

bool MottlewispAudioProcessor::redo()
{
    const juce::ScopedLock sl(stateTreeLock);
    recordPendingChangesLocked();
    return undoManager.redo();
}

bool MottlewispAudioProcessor::canUndo() const
{
    const juce::ScopedLock sl(stateTreeLock);
    return undoManager.canUndo();
}

bool MottlewispAudioProcessor::canRedo() const
{
    const juce::ScopedLock sl(stateTreeLock);
    return undoManager.canRedo();
}

void MottlewispAudioProcessor::beginUndoStep(const juce::String& name)
{
    // What changed before this boundary belongs to the step before it.
    const juce::ScopedLock sl(stateTreeLock);
    recordPendingChangesLocked();
    undoManager.beginNewTransaction(name);
}

void MottlewispAudioProcessor::beginUndoStepForPress()
{
    if (gestureTracker.gesturesHeld() > 0)
        return;
    beginUndoStep();
}
} // namespace mw

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new mw::MottlewispAudioProcessor();
}
