#pragma once

#include "PresetChoice.h"
#include "Render.h"

namespace mw::render
{
// One output: an input (none for the demo) through a preset (or none) into a file.
struct Job
{
    juce::File input;
    const ChosenPreset* preset = nullptr;
    juce::File output;
};

// Every input (and the demo, when asked) through every preset into the folder, as
// INPUT__PRESET.wav, or INPUT.wav without presets; INPUT is the file name without its extension
// ("demo" for the demo). Fails before anything is rendered when two renders would write the same
// file or one would write over an input.
std::vector<Job> planBatch(const juce::Array<juce::File>& inputs, bool demo,
                           const std::vector<ChosenPreset>& presets, const juce::File& folder);

// Fails, giving the advice, when an output already is one of the inputs: the same path, another
// spelling of it, a symbolic or a hard link (the file's device and number are compared).
void refuseWritingOverInputs(const std::vector<Job>& jobs, const juce::String& advice);

// The processor cores this program may run on (as taskset or a container limits them).
int usableCores();

struct RunOptions
{
    RenderSettings render;
    std::vector<juce::String> sets; // ID=VALUE, applied after the preset
    int threads = 1;
    // One render to an output the user named: it replaces an existing file, and its failure is
    // the program's one-line error. Otherwise existing outputs are kept unless forced, and a
    // summary says how many renders were done, kept and failed.
    bool single = false;
    bool force = false;
};

// Renders the jobs on up to options.threads threads (no more than there are renders), each with a
// processor of its own; an input that cannot be read is reported once and fails its renders while
// the others go on. Temporaries that killed renders left in the output folders are removed first.
// Returns the exit status: 0 when nothing failed.
int runJobs(const std::vector<Job>& jobs, const RunOptions& options);
} // namespace mw::render
