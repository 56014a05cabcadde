#pragma once

// Running the offline renderer as a program, the way a user runs it, and looking at what it wrote.
#include "core/PluginProcessor.h"
#include "presets/PresetLibrary.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mw::testing::render_tool
{
struct Result
{
    int exitCode;        // as a shell gives it: 128 and the signal's number for a program a signal ended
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

// Waits, a few milliseconds at a time, until the condition holds; false when it did not within the
// time (generous: it bounds a test that went wrong, not a speed).
inline bool waitFor(std::function<bool()> condition, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// How a shell could start the renderer.
struct ProcessSetting
{
    juce::int64 fileSizeLimit = -1; // ulimit -f, in bytes; -1: none
    bool oneCore = false;           // taskset to one processor core
    juce::File workingFolder;       // none: the test's own
};

// The renderer as a child process that a test can limit, stop and signal, as a shell, GNU
// parallel or a user at the keyboard would.
class RenderProcess
{
public:
    explicit RenderProcess(const juce::StringArray& arguments, ProcessSetting setting = {})
    {
        static int runs = 0;
        log = juce::File(testHome()).getChildFile("renderer-output-" + juce::String(++runs) + ".txt");
        log.deleteFile();

        std::vector<std::string> words{MOTTLEWISP_RENDER_TOOL};
        for (const auto& argument : arguments)
            words.push_back(argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const auto logPath = log.getFullPathName().toStdString();
        const auto folder = setting.workingFolder.getFullPathName().toStdString();

        child = fork();
        if (child == 0)
        {
            // Only what may be called between fork and exec: a program started from a shell, with
            // the signals as they are by default and nothing blocked.
            const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
                std::signal(number, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (setting.fileSizeLimit >= 0)
            {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = (rlim_t) setting.fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (!folder.empty() && ::chdir(folder.c_str()) != 0)
                _exit(126);
            if (setting.oneCore)
            {
                cpu_set_t cores;
                CPU_ZERO(&cores);
                sched_getaffinity(0, sizeof(cores), &cores);
                for (int core = 0; core < CPU_SETSIZE; ++core)
                    if (CPU_ISSET(core, &cores))
                    {
                        CPU_ZERO(&cores);
                        CPU_SET(core, &cores);
                        break;
                    }
                sched_setaffinity(0, sizeof(cores), &cores);
            }
            ::execv(argv[0], argv.data());
            _exit(127);
        }
    }

    ~RenderProcess()
    {
        if (child > 0 && !ended)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    bool started() const { return child > 0; }
    void signal(int number) { ::kill(child, number); }

    // The threads the program runs, from the kernel's account of it.
    int threads() const
    {
        const auto status = juce::File("/proc/" + juce::String(child) + "/status").loadFileAsString();
        return status.fromFirstOccurrenceOf("Threads:", false, false).trim().getIntValue();
    }

    // Waits for the end; a program still running after the time is killed and fails the test (a
    // render that runs away must not fill the disk).
    Result finish(int seconds = 120)
    {
        int status = 0;
        const bool done = waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, seconds);
        if (!done)
        {
            ADD_FAILURE() << "the renderer was still running after " << seconds << " s";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ended = true;
        const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        return {code, log.loadFileAsString()};
    }

private:
    pid_t child = -1;
    bool ended = false;
    juce::File log;
};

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

// The hidden files in a folder (temporaries are hidden).
inline juce::Array<juce::File> hiddenFilesIn(const juce::File& dir)
{
    juce::Array<juce::File> hidden;
    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false))
        if (file.getFileName().startsWith("."))
            hidden.add(file);
    return hidden;
}

// Whether a file is a whole WAV file: its data chunk's size is a whole number of frames, and the
// file holds all of them. Read byte by byte here rather than through a reader that believes it.
inline bool isWholeWav(const juce::File& file)
{
    const auto bytes = bytesOf(file);
    const auto* data = static_cast<const juce::uint8*>(bytes.getData());
    const auto size = (juce::int64) bytes.getSize();
    const auto le32 = [&](juce::int64 at) {
        return (juce::int64) juce::ByteOrder::littleEndianInt(data + at);
    };
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    juce::int64 frameBytes = 0;
    for (juce::int64 at = 12; at + 8 <= size; at += 8 + le32(at + 4) + (le32(at + 4) & 1))
    {
        if (std::memcmp(data + at, "fmt ", 4) == 0 && at + 24 <= size)
            frameBytes = juce::ByteOrder::littleEndianShort(data + at + 8 + 12);
        if (std::memcmp(data + at, "data", 4) == 0)
            return frameBytes > 0 && le32(at + 4) % frameBytes == 0 && at + 8 + le32(at + 4) <= size &&
                   le32(4) + 8 <= size;
    }
    return false;
}
} // namespace mw::testing::render_tool
