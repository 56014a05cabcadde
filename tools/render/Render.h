#pragma once

#include "core/PluginProcessor.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace mw::render
{
// Where the audio comes from: a file, block by block, or the demo held in memory.
class Source
{
public:
    virtual ~Source() = default;
    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;
    virtual juce::int64 length() const = 0;
    // Fills numSamples samples from position; past the end, silence.
    virtual void read(juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) = 0;
    // What the user should know about the audio (channels left out, a header not believed).
    virtual juce::StringArray notes() const { return {}; }
};

// An audio file opened for reading; fails with a line naming the file when it cannot be read. Its
// length is what the file holds: a header that gives no length is read to the end of the data, and
// one that claims more than the file holds is not believed (the source's notes say so).
std::unique_ptr<Source> openAudioFile(const juce::File& file);

// The built-in demo, shared read-only by every render of it.
std::shared_ptr<const juce::AudioBuffer<float>> makeDemo();
std::unique_ptr<Source> demoSource(std::shared_ptr<const juce::AudioBuffer<float>> demo);
inline constexpr double kDemoSampleRate = 48000.0;

// A --set, read once and applied to every processor.
struct Assignment
{
    juce::String id;
    float value; // in the parameter's own units
};

// Reads ID=VALUE texts against a processor's parameters; fails on the first bad one.
std::vector<Assignment> readAssignments(const std::vector<juce::String>& texts,
                                        MottlewispAudioProcessor& processor);
void applyAssignments(MottlewispAudioProcessor& processor, const std::vector<Assignment>& assignments);

struct RenderSettings
{
    double bpm = 120.0;
    std::optional<juce::uint32> seed;
    int blockSize = 512;
    double tailSeconds = 0.0;
};

// Samples a render of the source produces, tail included.
juce::int64 renderLength(const Source& source, const RenderSettings& settings);

struct Rendered
{
    double audioSeconds, sampleRate, seconds;
    int channels;
    float peak;
};

// Renders the source through the (prepared with its settings here) processor into a 32-bit float
// WAV. Written to a hidden temporary file beside the target, which replaces the target only once
// every write, the sync and the close succeeded and the file reads back as holding every sample
// its header gives: a failed render leaves no output and an existing file untouched. Adds the
// samples rendered to progress as it goes.
Rendered renderToFile(MottlewispAudioProcessor& processor, Source& source, const RenderSettings& settings,
                      const juce::File& output, std::atomic<juce::int64>& progress);

// The line that reports a finished render.
juce::String describe(const Rendered& rendered, const juce::File& output);
} // namespace mw::render
