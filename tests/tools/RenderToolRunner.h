#pragma once

// Running the offline renderer as a program, the way a user runs it, and looking at what it wrote.
#include "core/PluginProcessor.h"
#include "presets/PresetLibrary.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace mw::testing::render_tool
{
struct Result
{
    int exitCode;
    juce::String output; // standard output and standard error together
};

inline Result runRenderer(const juce::StringArray& arguments)
{
    juce::StringArray command{MOTTLEWISP_RENDER_TOOL};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command))
        return {-1, "could not start " + command[0]};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    return {(int) process.getExitCode(), output};
}

// The lines of the output that contain a text.
inline juce::StringArray linesWith(const Result& result, const juce::String& text)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines(result.output))
        if (line.contains(text))
            lines.add(line);
    return lines;
}

inline juce::File scratch(const juce::String& name)
{
    auto dir = juce::File(testHome()).getChildFile("render");
    dir.createDirectory();
    return dir.getChildFile(name);
}

inline juce::File userPresetFolder()
{
    return juce::File(testHome()).getChildFile("Documents/Mottlewisp/Presets");
}

// Saves a preset into the user's folder with the plug-in's own writer: every parameter at its
// default except the ones given (in their own units).
inline void saveUserPreset(const juce::String& name,
                           std::initializer_list<std::pair<const char*, float>> values)
{
    MottlewispAudioProcessor processor;
    for (const auto& [id, value] : values)
        setParameter(processor, id, value);
    const auto saved = savePreset(userPresetFolder(), processor.parameters, name);
    ASSERT_TRUE(saved.wasOk()) << saved.getErrorMessage();
}

inline void writeWav(const juce::File& file, int channels, double rate, int samples)
{
    file.deleteFile();
    juce::AudioBuffer<float> audio(channels, samples);
    fillSine(audio, 330.0, rate, 0.0, 0.4f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, (unsigned) channels, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio, 0, samples);
}

struct WavInfo
{
    double rate = 0;
    int channels = 0, bits = 0;
    juce::int64 length = 0;
    bool isFloat = false;
};

inline WavInfo inspect(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    return {reader->sampleRate, (int) reader->numChannels, (int) reader->bitsPerSample,
            reader->lengthInSamples, reader->usesFloatingPointData};
}

inline juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data;
}

inline int filesIn(const juce::File& dir)
{
    return dir.getNumberOfChildFiles(juce::File::findFiles);
}
} // namespace mw::testing::render_tool
