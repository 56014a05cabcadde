/*
 * Runs the processor as a host would: the constructor gives input and output the same bus layout,
 * installs a fixed-tempo play head and a seed when asked, then prepares. process() hands each
 * block over with a cleared MIDI buffer, and the destructor releases resources and detaches the
 * play head it owns.
 */
#include "support/HeadlessDriver.h"

namespace mw::testing
{
juce::Optional<juce::AudioPlayHead::PositionInfo> HeadlessDriver::FixedTempoPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm(bpm);
    info.setIsPlaying(true);
    return info;
}

HeadlessDriver::HeadlessDriver(MottlewispAudioProcessor& p, const Options& o) : processor(p), options(o)
{
    // Any channel count other than 1 gives stereo.
    const auto set =
        options.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor.setBusesLayout(layout);

    if (options.bpm)
    {
        playHead = std::make_unique<FixedTempoPlayHead>(*options.bpm);
        processor.setPlayHead(playHead.get());
    }
    if (options.seed)
        processor.setRandomSeed(*options.seed);

    processor.setRateAndBufferSizeDetails(options.sampleRate, options.blockSize);
    processor.prepareToPlay(options.sampleRate, options.blockSize);
}

HeadlessDriver::~HeadlessDriver()
{
    processor.releaseResources();
    // The play head is destroyed with this driver while the processor lives on, so the processor
    // must stop pointing at it.
    processor.setPlayHead(nullptr);
}

void HeadlessDriver::process(juce::AudioBuffer<float>& block)
{
    midi.clear();
    processor.processBlock(block, midi);
}
} // namespace mw::testing
