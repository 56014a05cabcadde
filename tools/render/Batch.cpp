#include "Batch.h"

#include "AudioFileLayout.h"
#include "Failure.h"

#include "io/FileReplacement.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <sched.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mw::render
{
namespace
{
juce::String inputLabel(const Job& job)
{
    return job.input == juce::File() ? juce::String("the demo") : job.input.getFileName();
}

juce::String jobLabel(const Job& job)
{
    return inputLabel(job) +
           (job.preset != nullptr ? " through \"" + job.preset->name + "\"" : juce::String());
}

// One bar for the whole batch on standard error, drawn only for a person at a terminal.
class Progress
{
public:
    Progress(juce::int64 totalSamples, int totalRenders)
        : total(totalSamples),
          renders(totalRenders),
          enabled(isatty(fileno(stderr)) != 0)
    {
    }

    void show(juce::int64 done, int finished)
    {
        if (!enabled)
            return;
        const int percent = total > 0 ? (int) juce::jlimit<juce::int64>(0, 100, 100 * done / total) : 100;
        if (percent == lastPercent && finished == lastFinished)
            return;
        lastPercent = percent;
        lastFinished = finished;
        const int filled = percent * 30 / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string((size_t) filled, '#').c_str(),
                     std::string((size_t) (30 - filled), ' ').c_str(), percent);
        if (renders > 1)
            std::fprintf(stderr, "  %d of %d", finished, renders);
        std::fflush(stderr);
    }

    // Before a line of text, and at the end.
    void clear()
    {
        if (enabled && lastPercent >= 0)
        {
            std::fprintf(stderr, "\r%s\r", std::string(60, ' ').c_str());
            std::fflush(stderr);
            lastPercent = -1;
        }
    }

private:
    juce::int64 total;
    int renders;
    bool enabled;
    int lastPercent = -1, lastFinished = -1;
};

void printError(const juce::String& message)
{
    std::cout.flush();
    std::cerr << "mottlewisp-render: " << message << std::endl;
}

void printLine(const juce::String& line)
{
    std::cout << line << std::endl;
}

void printNote(const juce::String& note)
{
    std::cout.flush();
    std::cerr << "note: " << note << std::endl;
}

// Whether two paths name one file: links, hard links and other spellings of a path included.
bool isSameFile(const juce::File& a, const juce::File& b)
{
    struct stat x = {}, y = {};
    return ::stat(a.getFullPathName().toRawUTF8(), &x) == 0 &&
           ::stat(b.getFullPathName().toRawUTF8(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// A render handed to a worker: its processor is made (preset and settings applied) and destroyed
// on the main thread, which is the framework's message thread; a worker only prepares it and
// runs the audio through it.
struct Work
{
    const Job* job = nullptr;
    std::unique_ptr<MottlewispAudioProcessor> processor;
    std::optional<Rendered> rendered;
    juce::String error;
};

class Workers
{
public:
    Workers(int count, const RenderSettings& settingsToUse,
            std::shared_ptr<const juce::AudioBuffer<float>> demo)
        : settings(settingsToUse),
          demoAudio(std::move(demo))
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] { work(); });
    }

    ~Workers()
    {
        {
            const std::lock_guard lock(mutex);
            closing = true;
        }
        ready.notify_all();
        for (auto& thread : threads)
            thread.join();
    }

    void add(std::unique_ptr<Work> work)
    {
        {
            const std::lock_guard lock(mutex);
            waiting.push_back(std::move(work));
        }
        ready.notify_one();
    }

    // Whatever finished, after waiting a while for something to.
    std::vector<std::unique_ptr<Work>> collect(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(mutex);
        done.wait_for(lock, patience, [this] { return !finished.empty(); });
        std::vector<std::unique_ptr<Work>> result;
        for (auto& work : finished)
            result.push_back(std::move(work));
        finished.clear();
        return result;
    }

    std::atomic<juce::int64> samplesDone{0};

private:
    void work()
    {
        for (;;)
        {
            std::unique_ptr<Work> item;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [this] { return closing || !waiting.empty(); });
                if (waiting.empty())
                    return;
                item = std::move(waiting.front());
                waiting.pop_front();
            }
            render(*item);
            {
                const std::lock_guard lock(mutex);
                finished.push_back(std::move(item));
            }
            done.notify_one();
        }
    }

    void render(Work& item)
    {
        const auto& job = *item.job;
        try
        {
            const auto source = job.input == juce::File() ? demoSource(demoAudio) : openAudioFile(job.input);
            item.rendered = renderToFile(*item.processor, *source, settings, job.output, samplesDone);
        }
        catch (const Failure& failure)
        {
            item.error = failure.message;
        }
        catch (const std::exception& e)
        {
            item.error = "rendering " + job.output.getFullPathName() + " failed: " + e.what();
        }
    }

    const RenderSettings settings;
    const std::shared_ptr<const juce::AudioBuffer<float>> demoAudio;
    std::mutex mutex;
    std::condition_variable ready, done;
    std::deque<std::unique_ptr<Work>> waiting, finished;
    bool closing = false;
    std::vector<std::thread> threads;
};
} // namespace

namespace
{
// Every input (the demo first) through every preset, or through none when none is chosen.
std::vector<Job> listJobs(const juce::Array<juce::File>& inputs, bool demo,
                          const std::vector<ChosenPreset>& presets, const juce::File& folder)
{
    juce::Array<juce::File> sources;
    if (demo)
        sources.add(juce::File());
    sources.addArray(inputs);

    std::vector<Job> jobs;
    for (const auto& input : sources)
    {
        const auto base = input == juce::File() ? juce::String("demo") : input.getFileNameWithoutExtension();
        if (presets.empty())
            jobs.push_back({input, nullptr, folder.getChildFile(base + ".wav")});
        for (const auto& preset : presets)
            jobs.push_back({input, &preset, folder.getChildFile(base + "__" + preset.name + ".wav")});
    }
    return jobs;
}

void refuseSharedOutputs(const std::vector<Job>& jobs)
{
    for (size_t i = 0; i < jobs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (jobs[i].output == jobs[j].output)
                fail(jobLabel(jobs[j]) + " and " + jobLabel(jobs[i]) + " would both write " +
                     jobs[i].output.getFullPathName() + " (rename one)");
}
} // namespace

std::vector<Job> planBatch(const juce::Array<juce::File>& inputs, bool demo,
                           const std::vector<ChosenPreset>& presets, const juce::File& folder)
{
    auto jobs = listJobs(inputs, demo, presets, folder);
    // Checked before anything is rendered: one render silently replacing another's output, or
    // an input, would be found only after the whole batch.
    refuseSharedOutputs(jobs);
    refuseWritingOverInputs(jobs, "choose another --out-dir");
    return jobs;
}

void refuseWritingOverInputs(const std::vector<Job>& jobs, const juce::String& advice)
{
    for (const auto& job : jobs)
        for (const auto& other : jobs)
            if (other.input != juce::File() && isSameFile(job.output, other.input))
                fail(jobLabel(job) + " would write over the input " + other.input.getFullPathName() +
                     (job.output != other.input ? ", which " + job.output.getFullPathName() + " names too"
                                                : juce::String()) +
                     " (" + advice + ")");
}

namespace
{
// What is known of an input once it has been opened.
struct InputFacts
{
    bool readable = false;
    juce::int64 samples = 0;
};

struct Inputs
{
    std::map<juce::String, InputFacts> facts; // by full path; the demo's is empty
    std::shared_ptr<const juce::AudioBuffer<float>> demo;

    const InputFacts& of(const Job& job) const { return facts.at(job.input.getFullPathName()); }
};

// The renders to do, in order, and what the batch left alone.
struct Queue
{
    std::vector<const Job*> jobs;
    juce::int64 totalSamples = 0;
    int kept = 0, unreadable = 0;
};

struct Tally
{
    int rendered = 0, failed = 0;
};

// Temporaries a killed render left in the folders about to be written; those that another
// render, in this program or another, still writes are left alone.
void removeAbandonedTemporaries(const std::vector<Job>& jobs)
{
    std::set<juce::String> folders;
    for (const auto& job : jobs)
        folders.insert(job.output.getParentDirectory().getFullPathName());
    for (const auto& folder : folders)
        if (const int removed = io::FileReplacement::removeAbandonedTemporaries(folder); removed > 0)
            printNote("removed " + juce::String(removed) + " temporary file" + (removed == 1 ? "" : "s") +
                      " an interrupted render left in " + folder);
}

// Each input is opened once here: one that cannot be read is reported once, by name, however
// many presets it was to go through. Empty when a single render's input cannot be read.
std::optional<Inputs> openInputs(const std::vector<Job>& jobs, const RunOptions& options)
{
    Inputs inputs;
    for (const auto& job : jobs)
    {
        const auto key = job.input.getFullPathName();
        if (inputs.facts.count(key) != 0)
            continue;
        auto& facts = inputs.facts[key];
        try
        {
            if (job.input == juce::File())
                inputs.demo = makeDemo();
            const auto source =
                job.input == juce::File() ? demoSource(inputs.demo) : openAudioFile(job.input);
            for (const auto& note : source->notes())
                printNote(note);
            facts = {true, renderLength(*source, options.render)};
        }
        catch (const Failure& failure)
        {
            printError(failure.message);
            if (options.single)
                return std::nullopt;
        }
    }
    return inputs;
}

// An output already there is kept, unless forced or its header does not give the length it holds
// (a render cut off by an older program, or an unfinished copy): that one is no render of anything.
bool keepsExistingOutput(const Job& job, const RunOptions& options)
{
    if (options.single || options.force || !job.output.existsAsFile())
        return false;
    juce::FileInputStream stream(job.output);
    const auto layout = stream.openedOk() ? readAudioFileLayout(stream) : std::nullopt;
    if (layout && !layout->isComplete() && !layout->aiff)
    {
        printLine("Rendering " + job.output.getFullPathName() +
                  " again: its header does not give the length it holds (an unfinished render?)");
        return false;
    }
    printLine("Kept " + job.output.getFullPathName() + " (already there; --force renders it again)");
    return true;
}

Queue planQueue(const std::vector<Job>& jobs, const Inputs& inputs, const RunOptions& options)
{
    Queue queue;
    for (const auto& job : jobs)
    {
        const auto& facts = inputs.of(job);
        if (!facts.readable)
            ++queue.unreadable;
        else if (keepsExistingOutput(job, options))
            ++queue.kept;
        else
        {
            queue.jobs.push_back(&job);
            queue.totalSamples += facts.samples;
            // A folder that cannot be made fails each render that writes there, by name.
            if (!options.single)
                job.output.getParentDirectory().createDirectory();
        }
    }
    return queue;
}

// Never more workers than renders: each holds a processor while it works.
int workerCount(const Queue& queue, const RunOptions& options)
{
    const int count = juce::jlimit(1, juce::jmax(1, (int) queue.jobs.size()), options.threads);
    const int cores = usableCores();
    if (count > cores)
        printNote(juce::String(count) + " renders at once on " + juce::String(cores) + " processor core" +
                  (cores == 1 ? "" : "s") +
                  ": they share them, and take as long together as they would in turn");
    return count;
}

// A render with its processor made here, on the main thread: the spare first, then new ones.
std::unique_ptr<Work> makeWork(const Job& job, const std::vector<Assignment>& assignments,
                               std::unique_ptr<MottlewispAudioProcessor>& spare)
{
    auto work = std::make_unique<Work>();
    work->job = &job;
    work->processor = spare != nullptr ? std::move(spare) : std::make_unique<MottlewispAudioProcessor>();
    if (job.preset != nullptr)
        applyPresetEntries(work->processor->parameters, job.preset->contents);
    applyAssignments(*work->processor, assignments);
    return work;
}

void reportFinished(const Work& work, Tally& tally)
{
    if (work.rendered)
    {
        ++tally.rendered;
        printLine(describe(*work.rendered, work.job->output));
    }
    else
    {
        ++tally.failed;
        printError(work.error);
    }
}

Tally runWorkers(const Queue& queue, const Inputs& inputs, const RunOptions& options,
                 const std::vector<Assignment>& assignments, std::unique_ptr<MottlewispAudioProcessor> spare)
{
    Tally tally;
    Progress progress(queue.totalSamples, (int) queue.jobs.size());
    const int threadCount = workerCount(queue, options);
    Workers workers(threadCount, options.render, inputs.demo);
    size_t next = 0;
    int inFlight = 0, finished = 0;
    while (next < queue.jobs.size() || inFlight > 0)
    {
        // One more than the workers can take keeps each of them busy.
        for (; next < queue.jobs.size() && inFlight <= threadCount; ++next, ++inFlight)
            workers.add(makeWork(*queue.jobs[next], assignments, spare));

        for (auto& work : workers.collect(std::chrono::milliseconds(100)))
        {
            --inFlight;
            ++finished;
            progress.clear();
            reportFinished(*work, tally);
        }
        progress.show(workers.samplesDone.load(), finished);
    }
    progress.clear();
    return tally;
}
} // namespace

int usableCores()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof(usable), &usable) == 0 && CPU_COUNT(&usable) > 0)
        return CPU_COUNT(&usable);
    return (int) std::max(1u, std::thread::hardware_concurrency());
}

int runJobs(const std::vector<Job>& jobs, const RunOptions& options)
{
    removeAbandonedTemporaries(jobs);

    // The settings are read once, and fail once, before any render.
    auto spare = std::make_unique<MottlewispAudioProcessor>();
    const auto assignments = readAssignments(options.sets, *spare);

    const auto inputs = openInputs(jobs, options);
    if (!inputs)
        return 1;
    const auto queue = planQueue(jobs, *inputs, options);
    const auto tally = runWorkers(queue, *inputs, options, assignments, std::move(spare));

    const int failed = queue.unreadable + tally.failed;
    if (!options.single)
        printLine(juce::String(tally.rendered) + " rendered, " + juce::String(queue.kept) +
                  " skipped (already there), " + juce::String(failed) + " failed");
    return failed == 0 ? 0 : 1;
}
} // namespace mw::render
