// mottlewisp-render: the plug-in's own processing over audio files, without a host.
#include "scaffolding/DemoSignal.h"

#include "core/ParameterText.h"
#include "presets/PresetFile.h"
#include "scaffolding/HeadlessDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
constexpr double kDemoSeconds = 8.0;
constexpr double kDemoSampleRate = 48000.0;

const char* const kUsage = R"(Usage:
  mottlewisp-render [options] IN.wav OUT.wav    render an audio file through Mottlewisp
  mottlewisp-render [options] --demo OUT.wav    render a built-in drum and tone demo

Reads WAV or AIFF at the file's own sample rate (mono stays mono, otherwise the first two
channels are processed as stereo) and writes 32-bit float WAV.

Options:
  --preset FILE       apply a preset file (as saved by the plug-in's editor)
  --set ID=VALUE      set one parameter in its own units, after the preset (repeatable):
                      numbers as shown by the plug-in (e.g. bandCenter1=2500, dryIn=-6),
                      choices by label or index (lfoShape0=Tri, gateDiv2=5), switches as
                      on or off (gateOn3=on)
  --bpm BPM           host tempo for the tempo-synced settings (default 120)
  --seed N            seed the random generators: the same seed and input render the same
                      output bit for bit (default: a fresh seed each run)
  --block-size N      samples per processing block, 1 to 65536 (default 512)
  --tail SECONDS      keep rendering after the input ends so grains ring out (default 0)
  --help              show this text
)";

// A failure that ends the program with a one-line message and exit status 1.
struct Failure
{
    juce::String message;
};

[[noreturn]] void fail(const juce::String& message)
{
    throw Failure{message};
}

struct Arguments
{
    juce::String input, output;
    bool demo = false;
    juce::String presetPath;
    std::vector<juce::String> sets;
    double bpm = 120.0;
    std::optional<juce::uint32> seed;
    int blockSize = 512;
    double tailSeconds = 0.0;
};

double parseNumberOption(const juce::String& name, const juce::String& text, double lowest, double highest)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    if (utf8.empty() || *end != '\0' || !std::isfinite(value))
        fail(name + " expects a number, not \"" + text + "\"");
    if (value < lowest || value > highest)
        fail(name + " must be between " + juce::String(lowest) + " and " + juce::String(highest) + ", not " +
             text);
    return value;
}

Arguments parseArguments(const juce::StringArray& args)
{
    Arguments a;
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&]() -> juce::String {
            if (i + 1 >= args.size())
                fail(arg + " needs a value (see --help)");
            return args[++i];
        };

        if (arg == "--help" || arg == "-h")
        {
            std::cout << kUsage;
            std::exit(0);
        }
        else if (arg == "--demo")
            a.demo = true;
        else if (arg == "--preset")
            a.presetPath = value();
        else if (arg == "--set")
            a.sets.push_back(value());
        else if (arg == "--bpm")
            a.bpm = parseNumberOption("--bpm", value(), 1.0, 999.0);
        else if (arg == "--seed")
            a.seed = (juce::uint32) parseNumberOption("--seed", value(), 0.0, 4294967295.0);
        else if (arg == "--block-size")
            a.blockSize = (int) parseNumberOption("--block-size", value(), 1.0, 65536.0);
        else if (arg == "--tail")
            a.tailSeconds = parseNumberOption("--tail", value(), 0.0, 3600.0);
        else if (arg.startsWith("-") && arg.length() > 1)
            fail("unknown option " + arg + " (see --help)");
        else
            positional.add(arg);
    }

    if (a.demo)
    {
        if (positional.size() != 1)
            fail(positional.isEmpty() ? "--demo needs an output file: mottlewisp-render --demo OUT.wav"
                                      : "--demo takes only an output file, not an input");
        a.output = positional[0];
    }
    else
    {
        if (positional.size() != 2)
            fail("expected an input and an output file: mottlewisp-render IN.wav OUT.wav (see --help)");
        a.input = positional[0];
        a.output = positional[1];
    }
    return a;
}

juce::File resolve(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

void applyPreset(mw::MottlewispAudioProcessor& processor, const juce::String& path)
{
    juce::String error;
    const auto preset = mw::readPresetFile(resolve(path), error);
    if (!preset)
        fail(error);
    mw::applyPresetEntries(processor.parameters, *preset);
}

void applySet(mw::MottlewispAudioProcessor& processor, const juce::String& assignment)
{
    if (!assignment.contains("="))
        fail("--set expects ID=VALUE, not \"" + assignment + "\"");
    const auto id = assignment.upToFirstOccurrenceOf("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf("=", false, false);

    auto* parameter = processor.parameters.getParameter(id);
    if (parameter == nullptr)
    {
        const auto suggestion = mw::nearestParameterId(id);
        fail("unknown parameter " + id +
             (suggestion.isNotEmpty() ? " (did you mean " + suggestion + "?)" : juce::String()));
    }
    const auto parsed = mw::parseParameterValue(*parameter, text);
    if (!parsed.value)
        fail(parsed.error);
    mw::setParameterValue(*parameter, *parsed.value);
}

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
};

class FileSource : public Source
{
public:
    explicit FileSource(const juce::File& file)
    {
        if (!file.exists())
            fail("input " + file.getFullPathName() + " does not exist");
        if (file.isDirectory())
            fail("input " + file.getFullPathName() + " is a folder, not an audio file");
        if (!juce::FileInputStream(file).openedOk())
            fail("cannot read input " + file.getFullPathName() + " (permission denied?)");

        formats.registerBasicFormats();
        reader.reset(formats.createReaderFor(file));
        if (reader == nullptr)
            fail("cannot read " + file.getFullPathName() +
                 ": not a WAV or AIFF file this program understands");
        if (reader->sampleRate <= 0.0 || reader->numChannels < 1)
            fail("cannot read " + file.getFullPathName() +
                 ": the file has no usable sample rate or channels");
        if (reader->numChannels > 2)
            std::cerr << "note: " << file.getFileName() << " has " << reader->numChannels
                      << " channels; the first two are processed as stereo\n";
    }

    double sampleRate() const override { return reader->sampleRate; }
    int channels() const override { return reader->numChannels == 1 ? 1 : 2; }
    juce::int64 length() const override { return reader->lengthInSamples; }

    void read(juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        block.clear();
        const auto available =
            (int) juce::jlimit<juce::int64>(0, numSamples, reader->lengthInSamples - position);
        if (available > 0 && !reader->read(&block, 0, available, position, true, channels() > 1))
            fail("reading the input failed at sample " + juce::String(position));
    }

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
};

class DemoSource : public Source
{
public:
    DemoSource() : audio(mw::testing::makeDemoSignal(kDemoSampleRate, kDemoSeconds)) {}

    double sampleRate() const override { return kDemoSampleRate; }
    int channels() const override { return 2; }
    juce::int64 length() const override { return audio.getNumSamples(); }

    void read(juce::AudioBuffer<float>& block, juce::int64 position, int numSamples) override
    {
        block.clear();
        const auto available =
            (int) juce::jlimit<juce::int64>(0, numSamples, audio.getNumSamples() - position);
        for (int ch = 0; ch < 2 && available > 0; ++ch)
            block.copyFrom(ch, 0, audio, ch, (int) position, available);
    }

private:
    juce::AudioBuffer<float> audio;
};

class Progress
{
public:
    explicit Progress(juce::int64 totalSamples) : total(totalSamples), enabled(isatty(fileno(stderr)) != 0) {}

    void update(juce::int64 done)
    {
        if (!enabled)
            return;
        const int percent = total > 0 ? (int) (100 * done / total) : 100;
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * 30 / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string((size_t) filled, '#').c_str(),
                     std::string((size_t) (30 - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }

    void finish()
    {
        if (enabled)
            std::fprintf(stderr, "\r%s\r", std::string(40, ' ').c_str());
    }

private:
    juce::int64 total;
    bool enabled;
    int lastPercent = -1;
};

int run(const Arguments& a)
{
    std::unique_ptr<Source> source;
    if (a.demo)
        source = std::make_unique<DemoSource>();
    else
        source = std::make_unique<FileSource>(resolve(a.input));

    const auto outFile = resolve(a.output);
    if (outFile.isDirectory())
        fail("cannot write " + outFile.getFullPathName() + ": it is a folder");
    if (!outFile.getParentDirectory().isDirectory())
        fail("cannot write " + outFile.getFullPathName() + ": the folder " +
             outFile.getParentDirectory().getFullPathName() + " does not exist");

    mw::MottlewispAudioProcessor processor;
    if (a.presetPath.isNotEmpty())
        applyPreset(processor, a.presetPath);
    for (const auto& assignment : a.sets)
        applySet(processor, assignment);

    const int channels = source->channels();
    const double sampleRate = source->sampleRate();
    mw::testing::HeadlessDriver::Options options;
    options.sampleRate = sampleRate;
    options.numChannels = channels;
    options.blockSize = a.blockSize;
    options.bpm = a.bpm;
    options.seed = a.seed;
    mw::testing::HeadlessDriver driver(processor, options);

    // Written to a temporary file beside the target, which replaces the target only once the
    // render is complete; a failed render leaves no output and an existing file untouched.
    juce::TemporaryFile temp(outFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile());
        if (!stream->openedOk())
            fail("cannot write " + outFile.getFullPathName() + ": " + stream->getStatus().getErrorMessage());
        juce::WavAudioFormat wav;
        writer.reset(wav.createWriterFor(stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));
        if (writer == nullptr)
            fail("cannot write a 32-bit float WAV at " + juce::String(sampleRate) + " Hz");
        stream.release(); // the writer owns it now
    }

    const juce::int64 inputLength = source->length();
    const juce::int64 total = inputLength + (juce::int64) std::llround(a.tailSeconds * sampleRate);
    juce::AudioBuffer<float> block(channels, a.blockSize);
    Progress progress(total);
    float peak = 0.0f;

    const auto started = std::chrono::steady_clock::now();
    for (juce::int64 position = 0; position < total; position += a.blockSize)
    {
        const int n = (int) std::min<juce::int64>(a.blockSize, total - position);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), channels, n);
        source->read(view, position, n);
        driver.process(view);
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max(peak, view.getMagnitude(ch, 0, n));
        if (!writer->writeFromAudioSampleBuffer(view, 0, n))
            fail("writing " + outFile.getFullPathName() + " failed (disk full?)");
        progress.update(position + n);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress.finish();

    if (!writer->flush())
        fail("writing " + outFile.getFullPathName() + " failed (disk full?)");
    writer.reset();
    if (!temp.overwriteTargetFileWithTemporary())
        fail("cannot replace " + outFile.getFullPathName());

    const double audioSeconds = (double) total / sampleRate;
    const double peakDb =
        peak > 0.0f ? 20.0 * std::log10((double) peak) : -std::numeric_limits<double>::infinity();
    std::printf("Rendered %.2f s (%s, %.0f Hz) to %s: peak %s, %.1fx real time\n", audioSeconds,
                channels == 1 ? "mono" : "stereo", sampleRate, outFile.getFullPathName().toRawUTF8(),
                std::isfinite(peakDb) ? (juce::String(peakDb, 1) + " dBFS").toRawUTF8() : "silent",
                seconds > 0.0 ? audioSeconds / seconds : 0.0);
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::CharPointer_UTF8(argv[i]));

    try
    {
        return run(parseArguments(args));
    }
    catch (const Failure& failure)
    {
        std::cerr << "mottlewisp-render: " << failure.message << "\n";
        return 1;
    }
}
