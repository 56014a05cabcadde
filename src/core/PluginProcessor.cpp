#include "core/PluginProcessor.h"

#include "core/HostState.h"
#include "core/Identity.h"
#include "core/UserFolders.h"
#include "editor/PluginEditor.h"

MottlewispAudioProcessor::MottlewispAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      undoManager(1000000, 99),
      parameters(*this, &undoManager, juce::Identifier("Parameters"), createParameterLayout()),
      uiSettings(mw::kPluginName),
      handles(parameters)
{
    // The map is read before the manager reaches the parameters, so a controller arriving
    // from a hardware input already finds its binding.
    midiLearn.loadMappings(mw::getMidiMapFile());
    midiLearn.connectToParameters(parameters);
    uiSettings.applyToState(parameters.state);
}

MottlewispAudioProcessor::~MottlewispAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout MottlewispAudioProcessor::createParameterLayout()
{
    return mw::createParameterLayout();
}

const juce::String MottlewispAudioProcessor::getName() const
{
    return mw::kPluginName;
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

void MottlewispAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    updateHostTempo();
    handleMidiControllers(midiMessages);

    const float inputGain = mw::decibelsToGain(handles.dryIn->get());
    buffer.applyGain(inputGain);

    if (numChannels > 0)
        mw::pushAnalysisSamples(analysisFifo, analysisSamples.data(), buffer.getReadPointer(0), numSamples);

    engine.process(buffer, hostBpm.load(std::memory_order_relaxed), handles, displayValues());
}

double MottlewispAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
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
    mw::writeHostState(parameters, destData);
}

void MottlewispAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    mw::restoreHostState(parameters, data, sizeInBytes);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MottlewispAudioProcessor();
}
