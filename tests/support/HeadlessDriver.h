#pragma once

#include "core/PluginProcessor.h"

#include <optional>

namespace mw::testing
{
// Drives the processor the way a host does, without a host: bus layout, tempo, seed, prepare,
// then blocks. Shared by the offline renderer, the benchmarks and the tests.
class HeadlessDriver
{
public:
    struct Options
    {
        double sampleRate = 48000.0;
        int numChannels = 2; // 1 (mono) or 2 (stereo)
        int blockSize = 512;
        std::optional<double> bpm;        // reported through a play head; none: no play head
        std::optional<juce::uint32> seed; // explicit seed for reproducible output
    };

    HeadlessDriver(MottlewispAudioProcessor& processor, const Options& options);
    ~HeadlessDriver();

    // Processes one block in place; at most blockSize samples of numChannels channels.
    void process(juce::AudioBuffer<float>& block);

    const Options& getOptions() const noexcept { return options; }

private:
    class FixedTempoPlayHead : public juce::AudioPlayHead
    {
    public:
        explicit FixedTempoPlayHead(double bpmToReport) : bpm(bpmToReport) {}
        juce::Optional<PositionInfo> getPosition() const override;

    private:
        double bpm;
    };

    MottlewispAudioProcessor& processor;
    Options options;
    std::unique_ptr<FixedTempoPlayHead> playHead;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE(HeadlessDriver)
};
} // namespace mw::testing
