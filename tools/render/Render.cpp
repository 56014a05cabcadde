/*
 * Reads audio from a file or from the synthetic demo through the Source interface, turns --set
 * texts into parameter values, and renders the result through the processor into a 32-bit float
 * WAV. renderToFile writes into an InterruptibleOutput temporary and drives the processor block by
 * block through HeadlessDriver. It then closes the writer so that the header is written, finishes
 * the file, reads the header back to check the frame count, and only after that replaces the
 * target. A fail at any step throws before replaceTarget, so the target is left as it was, and the
 * InterruptibleOutput destructor disposes of the temporary.
 */
#include "Render.h"

#include "AudioFileLayout.h"
#include "Failure.h"
#include "Interruption.h"

#include "core/ParameterText.h"
#include "support/DemoSignal.h"
#include "support/HeadlessDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <iostream>

namespace mw::render
{
namespace
{
// Length of the generated demo signal; demo renders run at kDemoSampleRate.
constexpr double kDemoSeconds = 8.0;

// For example, 96000 frames at 48000 Hz gives "2.00 s".
juce::String secondsText(juce::int64 frames, double sampleRate)
{
    return juce::String((double) frames / sampleRate, 2) + " s";
}

class FileSource : public Source
{
public:
    explicit FileSource(const juce::File& fileToRead) : file(fileToRead)
    {
        // The checks run in this order so that the message tells a missing path, a folder and an
        // unreadable file apart.
        if (!file.exists())
            fail("input " + file.getFullPathName() + " does not exist");
        if (file.isDirectory())
            fail("input " + file.getFullPathName() + " is a folder, not an audio file");
        auto stream = std::make_unique<juce::FileInputStream>(file);
        if (!stream->openedOk())
            fail("cannot read input " + file.getFullPathName() + " (permission denied?)");

        // The framework's reader believes the header's lengths; it reads the file with them
        // rewritten to what the file holds.
        const auto layout = readAudioFileLayout(*stream);
        std::unique_ptr<juce::InputStream> input = std::move(stream);
        // When the layout cannot be parsed, the reader gets the raw stream and relies on the
        // header as it stands.
        if (layout)
            input = withFixedHeader(std::move(input), *layout);

        // Each FileSource has its own format manager and reader, so sources on different threads
        // share no reader state.
        formats.registerBasicFormats();
        reader.reset(formats.createReaderFor(std::move(input)));
        if (reader == nullptr)
            fail("cannot read " + file.getFullPathName() +
                 ": not a WAV or AIFF file this program understands");
        if (reader->sampleRate <= 0.0 || reader->numChannels < 1)
            fail("cannot read " + file.getFullPathName() +
                 ": the file has no usable sample rate or channels");

        // A negative reported length becomes 0. It is then capped at the frames the layout says
        // the file holds, so read never asks for frames past the data.
        frames = std::max<juce::int64>(0, reader->lengthInSamples);
        if (layout)
        {
            frames = std::min(frames, layout->framesHeld);
            describeLength(*layout);
        }
        if (reader->numChannels > 2)
            messages.add(file.getFileName() + " has " + juce::String(reader->numChannels) +
                         " channels; the first two are processed as stereo");
    }

    juce::StringArray notes() const override { return messages; }
    double sampleRate() const override { return reader->sampleRate; }
    // A mono input stays mono; anything wider is rendered as stereo from its first two channels.
    int channels() const override { return reader->numChannels == 1 ? 1 : 2; }
    juce::int64 length() const override { return frames; }

    void read(juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        block.clear();
        // Clamps to what is left. For example, with 1000 frames, position 960 and 64 requested, 40
        // are read and the rest of the cleared block stays silent, which is how the tail after the
        // input is fed. At or past the end, available is 0 and the block is all silence.
        const auto available = (int) juce::jlimit<juce::int64>(0, numSamples, frames - position);
        // The left channel is always read, and the right only when the source is stereo.
        if (available > 0 && !reader->read(&block, 0, available, position, true, channels() > 1))
            fail("reading " + file.getFullPathName() + " failed at sample " + juce::String(position));
    }

private:
    void describeLength(const AudioFileLayout& layout)
    {
        const auto rate = reader->sampleRate;
        // Writes a note only when the file was cut off or when its header gives no length; a
        // complete file adds no note.
        if (layout.claimsMoreThanHeld())
            messages.add(file.getFullPathName() + ": the header claims " +
                         secondsText(*layout.framesClaimed, rate) + " of audio but the file holds only " +
                         secondsText(frames, rate) + " (cut off?); rendering what is there");
        else if (!layout.framesClaimed)
            messages.add(file.getFullPathName() +
                         ": the header gives no length (a recording that was not finished?); rendering the " +
                         secondsText(frames, rate) + " the file holds");
    }

    juce::File file;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 frames = 0;
    juce::StringArray messages;
};

class DemoSource : public Source
{
public:
    // Every demo job shares one read-only buffer, built once by makeDemo.
    explicit DemoSource(std::shared_ptr<const juce::AudioBuffer<float>> demo) : audio(std::move(demo)) {}

    double sampleRate() const override { return kDemoSampleRate; }
    int channels() const override { return 2; }
    juce::int64 length() const override { return audio->getNumSamples(); }

    void read(juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        block.clear();
        // The same clamp as FileSource::read, so past the demo's end the block is silence.
        const auto available =
            (int) juce::jlimit<juce::int64>(0, numSamples, audio->getNumSamples() - position);
        for (int ch = 0; ch < 2 && available > 0; ++ch)
            block.copyFrom(ch, 0, *audio, ch, (int) position, available);
    }

private:
    std::shared_ptr<const juce::AudioBuffer<float>> audio;
};
} // namespace

std::unique_ptr<Source> openAudioFile(const juce::File& file)
{
    return std::make_unique<FileSource>(file);
}

std::shared_ptr<const juce::AudioBuffer<float>> makeDemo()
{
    return std::make_shared<const juce::AudioBuffer<float>>(
        mw::testing::makeDemoSignal(kDemoSampleRate, kDemoSeconds));
}

std::unique_ptr<Source> demoSource(std::shared_ptr<const juce::AudioBuffer<float>> demo)
{
    return std::make_unique<DemoSource>(std::move(demo));
}

std::vector<Assignment> readAssignments(const std::vector<juce::String>& texts,
                                        MottlewispAudioProcessor& processor)
{
    std::vector<Assignment> assignments;
    for (const auto& text : texts)
    {
        // The text is split at the first "=", so a value may itself contain "="; the ID is trimmed
        // but the value is passed on untouched.
        if (!text.contains("="))
            fail("--set expects ID=VALUE, not \"" + text + "\"");
        const auto id = text.upToFirstOccurrenceOf("=", false, false).trim();
        const auto valueText = text.fromFirstOccurrenceOf("=", false, false);

        auto* parameter = processor.parameters.getParameter(id);
        if (parameter == nullptr)
        {
            const auto suggestion = nearestParameterId(id);
            fail("unknown parameter " + id +
                 (suggestion.isNotEmpty() ? " (did you mean " + suggestion + "?)" : juce::String()));
        }
        // Each value is parsed against its own parameter's range and text format; a parse failure
        // ends with the parser's own message.
        const auto parsed = parseParameterValue(*parameter, valueText);
        if (!parsed.value)
            fail(parsed.error);
        // Every assignment is checked before any is applied, so a bad --set fails before a
        // processor is changed.
        assignments.push_back({id, *parsed.value});
    }
    return assignments;
}

void applyAssignments(MottlewispAudioProcessor& processor, const std::vector<Assignment>& assignments)
{
    // Expects assignments made by readAssignments, so that every ID names an existing parameter.
    for (const auto& assignment : assignments)
        setParameterValue(*processor.parameters.getParameter(assignment.id), assignment.value);
}

juce::int64 renderLength(const Source& source, const RenderSettings& settings)
{
    // The tail is added after the input. For example, 10 s at 48000 Hz is 480000 frames, and a 2 s
    // tail adds 96000, giving 576000.
    return source.length() + (juce::int64) std::llround(settings.tailSeconds * source.sampleRate());
}

namespace
{
[[noreturn]] void failWriting(const juce::File& output, const juce::Result& why)
{
    fail("writing " + output.getFullPathName() + " failed: " + why.getErrorMessage());
}

// The finished file, read back through its own header: it must give exactly the frames rendered
// and hold every one of them.
void checkWritten(io::FileReplacement& file, juce::int64 frames, int channels)
{
    // Reads the file through the replacement's own input stream before it is put in the target's
    // place.
    const auto stream = file.createInputStream();
    const auto layout = readAudioFileLayout(*stream);
    // 32-bit float samples take 4 bytes each, so a stereo frame must be 8 bytes. The file must be
    // a WAV, complete, and hold exactly the frames that were rendered.
    if (!layout || layout->aiff || layout->frameBytes != channels * 4 || !layout->isComplete() ||
        layout->framesHeld != frames)
        failWriting(file.getTarget(), juce::Result::fail("the file does not read back as the " +
                                                         juce::String(frames) + " frames rendered"));
}
// A 32-bit float WAV writer on the file, owning its stream.
std::unique_ptr<juce::AudioFormatWriter> openWavWriter(io::FileReplacement& file, double sampleRate,
                                                       int channels)
{
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        fail("cannot write a 32-bit float WAV at " + juce::String(sampleRate) + " Hz");
    // The stream is released only once the writer exists, so when creation fails the unique_ptr
    // still owns the stream.
    stream.release(); // the writer owns it now
    return writer;
}

struct Played
{
    float peak;
    double seconds; // spent processing, not preparing
};

// Runs total frames of the source through the processor into the writer.
Played renderBlocks(MottlewispAudioProcessor& processor, Source& source, const RenderSettings& settings,
                    juce::int64 total, juce::AudioFormatWriter& writer, const juce::File& output,
                    io::FileReplacement& file, std::atomic<juce::int64>& progress)
{
    const int channels = source.channels();
    mw::testing::HeadlessDriver::Options options;
    options.sampleRate = source.sampleRate();
    options.numChannels = channels;
    options.blockSize = settings.blockSize;
    options.bpm = settings.bpm;
    options.seed = settings.seed;
    mw::testing::HeadlessDriver driver(processor, options);

    // One buffer is allocated for the whole render; view aliases it, so the last short block needs
    // no allocation of its own.
    juce::AudioBuffer<float> block(channels, settings.blockSize);
    float peak = 0.0f;
    const auto started = std::chrono::steady_clock::now();
    for (juce::int64 position = 0; position < total; position += settings.blockSize)
    {
        // The last block may be short: with 1000 frames and blocks of 512, the second block is 488
        // frames.
        const int n = (int) std::min<juce::int64>(settings.blockSize, total - position);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), channels, n);
        source.read(view, position, n);
        driver.process(view);
        // The peak is measured on the processed output, across all channels.
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max(peak, view.getMagnitude(ch, 0, n));
        if (!writer.writeFromAudioSampleBuffer(view, 0, n))
            failWriting(output, file.status());
        // progress is an atomic shared with whatever reports progress, and it is advanced after
        // each block has been written.
        progress += n;
    }
    return {peak, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
}
} // namespace

Rendered renderToFile(MottlewispAudioProcessor& processor, Source& source, const RenderSettings& settings,
                      const juce::File& output, std::atomic<juce::int64>& progress)
{
    if (output.isDirectory())
        fail("cannot write " + output.getFullPathName() + ": it is a folder");

    const int channels = source.channels();
    const double sampleRate = source.sampleRate();

    // Output goes to a recorded temporary, so a termination signal or a failure never leaves a
    // partly written target.
    InterruptibleOutput temporary(output);
    auto& file = temporary.file();
    if (file.status().failed())
        fail("cannot write " + output.getFullPathName() + ": " + file.status().getErrorMessage());
    auto writer = openWavWriter(file, sampleRate, channels);

    const juce::int64 total = renderLength(source, settings);
    const auto played = renderBlocks(processor, source, settings, total, *writer, output, file, progress);

    writer.reset(); // writes the header, and its stream writes out what it holds
    if (const auto finished = file.finishWriting(); finished.failed())
        failWriting(output, finished);
    // Checked before the replacement, so that a file which reads back wrongly never takes the
    // target's place.
    checkWritten(file, total, channels);
    if (const auto replaced = file.replaceTarget(); replaced.failed())
        fail("cannot replace " + output.getFullPathName() + ": " + replaced.getErrorMessage());
    // The audio length is derived from the total frames, so it includes the tail.
    return {(double) total / sampleRate, sampleRate, played.seconds, channels, played.peak};
}

juce::String describe(const Rendered& r, const juce::File& output)
{
    // A peak of 0.5 gives about -6.0 dBFS; a peak of zero is reported as "silent" instead of an
    // infinite value.
    const double peakDb =
        r.peak > 0.0f ? 20.0 * std::log10((double) r.peak) : -std::numeric_limits<double>::infinity();
    // The speed is audio seconds divided by processing seconds; it is shown as 0.0 when no
    // processing time was measured.
    return juce::String::formatted("Rendered %.2f s (%s, %.0f Hz) to ", r.audioSeconds,
                                   r.channels == 1 ? "mono" : "stereo", r.sampleRate) +
           output.getFullPathName() + ": peak " +
           (std::isfinite(peakDb) ? juce::String(peakDb, 1) + " dBFS" : juce::String("silent")) +
           juce::String::formatted(", %.1fx real time", r.seconds > 0.0 ? r.audioSeconds / r.seconds : 0.0);
}
} // namespace mw::render
