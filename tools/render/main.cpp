// mottlewisp-render: the plug-in's own processing over audio files, without a host.
#include "Batch.h"
#include "Failure.h"
#include "Interruption.h"
#include "PresetChoice.h"

#include <csignal>
#include <iostream>

namespace
{
using namespace mw::render;

// Printed as is by --help, which then exits with status 0; the raw string keeps its line breaks
// and columns, so an edit should keep the option text aligned with the column of descriptions.
const char* const kUsage = R"(Usage:
  mottlewisp-render [options] IN.wav OUT.wav    render an audio file through Mottlewisp
  mottlewisp-render [options] --demo OUT.wav    render a built-in drum and tone demo
  mottlewisp-render [options] --out-dir DIR IN.wav...
                                                render every input through every --preset
  mottlewisp-render --list-presets              print the preset names --preset takes

Reads WAV or AIFF at the file's own sample rate (mono stays mono, otherwise the first two
channels are processed as stereo) and writes 32-bit float WAV.

Options:
  --preset PRESET     apply a preset: a preset's name (as the plug-in's preset box lists it,
                      the user's own presets first, then the factory presets) or a preset
                      file (as saved by the plug-in's editor)
  --set ID=VALUE      set one parameter in its own units, after the preset (repeatable):
                      numbers as shown by the plug-in (e.g. bandCenter1=2500, dryIn=-6),
                      choices by label or index (lfoShape0=Tri, gateDiv2=5), switches as
                      on or off (gateOn3=on)
  --bpm BPM           host tempo for the tempo-synced settings (default 120)
  --seed N            seed the random generators: the same seed and input render the same
                      output bit for bit (default: a fresh seed each render)
  --block-size N      samples per processing block, 1 to 65536 (default 512)
  --tail SECONDS      keep rendering after the input ends so grains ring out (default 0)
  --list-presets      print the user's and the factory presets' names, then exit
  --help              show this text
  --                  end of the options: what follows are files, even when named like -x.wav

Batch rendering (--out-dir):
  --out-dir DIR       render each input (and --demo, as "demo") through each --preset
                      (repeatable) into DIR/INPUT__PRESET.wav, or DIR/INPUT.wav without a
                      preset; DIR is made when missing. An input that cannot be read is
                      reported and the others still render; the exit status is 1 when any
                      render failed
  --jobs N            renders at the same time (default: one per processor core; never more
                      than there are renders)
  --force             render again outputs that already exist (default: keep them)
)";

// Filled in one pass by parseArguments; run reads it to choose between listing presets, a batch
// render (outDir given) and a single render.
struct Arguments
{
    juce::StringArray positional;
    bool demo = false, listPresets = false, force = false;
    juce::String outDir;
    // Kept as the user's text in command-line order: presets are looked up only after parsing, in
    // choosePresets, and sets go unread to runJobs through RunOptions.
    std::vector<juce::String> presets, sets;
    RenderSettings render;
    // Parsing accepts only 1 to 1024 for --jobs, so 0 can only mean the option was absent, and
    // runBatch then uses usableCores().
    int jobs = 0; // 0: one per core
};

// A count, in digits only: 2.7 jobs or a seed of 1e3 is a mistake, not something to round.
juce::int64 parseCountOption(const juce::String& name, const juce::String& text, juce::int64 lowest,
                             juce::int64 highest)
{
    const auto trimmed = text.trim();
    const bool negative = trimmed.startsWithChar('-');
    // One leading sign is allowed and dropped; "+-5" leaves "-5", which fails the digits check
    // below.
    const auto digits = negative || trimmed.startsWithChar('+') ? trimmed.substring(1) : trimmed;
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        fail(name + " expects a whole number, not \"" + text + "\"");
    // Leading zeros are dropped so they do not count toward the 18-digit limit:
    // "000000000000000000007" reads as 7. "000" becomes empty, which reads as 0.
    const auto significant = digits.trimCharactersAtStart("0");
    const auto magnitude =
        significant.length() > 18 ? std::numeric_limits<juce::int64>::max() : significant.getLargeIntValue();
    const auto value = negative ? -magnitude : magnitude;
    if (value < lowest || value > highest)
        fail(name + " must be between " + juce::String(lowest) + " and " + juce::String(highest) + ", not " +
             text);
    return value;
}

double parseNumberOption(const juce::String& name, const juce::String& text, double lowest, double highest)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    // strtod on an empty string reads 0 and stops at the terminator, so emptiness is tested on its
    // own. A non-terminator at end rejects trailing text such as "120bpm", and isfinite rejects
    // "inf" and "nan". Exponents are accepted here, so --bpm 1.2e2 gives 120.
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
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i)
    {
        // Options may come in any order and may repeat: --preset and --set accumulate, while a
        // later --bpm, --seed, --jobs or --out-dir replaces an earlier one.
        const auto& arg = args[i];
        if (optionsEnded)
        {
            a.positional.add(arg);
            continue;
        }
        // Consumes the following argument by advancing i, so the loop skips it. At the end of the
        // list it fails instead of reading past it.
        auto value = [&]() -> juce::String {
            if (i + 1 >= args.size())
                fail(arg + " needs a value (see --help)");
            return args[++i];
        };

        if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help" || arg == "-h")
        {
            // Exits at once, so arguments after --help are never checked; arguments before it have
            // already passed or failed.
            std::cout << kUsage;
            std::exit(0);
        }
        else if (arg == "--demo")
            a.demo = true;
        else if (arg == "--list-presets")
            a.listPresets = true;
        else if (arg == "--preset")
            a.presets.push_back(value());
        else if (arg == "--set")
            a.sets.push_back(value());
        else if (arg == "--out-dir")
            a.outDir = value();
        else if (arg == "--jobs")
            a.jobs = (int) parseCountOption("--jobs", value(), 1, 1024);
        else if (arg == "--force")
            a.force = true;
        else if (arg == "--bpm")
            a.render.bpm = parseNumberOption("--bpm", value(), 1.0, 999.0);
        else if (arg == "--seed")
            a.render.seed = (juce::uint32) parseCountOption("--seed", value(), 0, 4294967295);
        else if (arg == "--block-size")
            a.render.blockSize = (int) parseCountOption("--block-size", value(), 1, 65536);
        else if (arg == "--tail")
            a.render.tailSeconds = parseNumberOption("--tail", value(), 0.0, 3600.0);
        else if (arg.startsWith("-") && arg.length() > 1)
            fail("unknown option " + arg + " (see --help)");
        else
            a.positional.add(arg);
    }
    return a;
}

std::vector<ChosenPreset> choosePresets(const std::vector<juce::String>& texts)
{
    std::vector<ChosenPreset> presets;
    // The user preset folder is found once and shared by every lookup; presets keep the order of
    // their --preset options.
    const auto userFolder = userPresetFolder();
    for (const auto& text : texts)
        presets.push_back(choosePreset(text, userFolder));
    return presets;
}

// IN OUT, or --demo OUT: one render to the file the user named.
int runSingle(const Arguments& a)
{
    // Without --out-dir, --demo needs exactly one positional argument, the output; otherwise there
    // must be exactly two, input then output.
    if (a.demo && a.positional.size() != 1)
        fail(a.positional.isEmpty() ? "--demo needs an output file: mottlewisp-render --demo OUT.wav"
                                    : "--demo takes only an output file, not an input (or use --out-dir)");
    if (!a.demo && a.positional.size() != 2)
        fail("expected an input and an output file: mottlewisp-render IN.wav OUT.wav, or several inputs "
             "with --out-dir DIR (see --help)");
    if (a.presets.size() > 1)
        fail("several --preset options need --out-dir DIR, which gets one output per preset");

    // The output is checked before any preset is looked up, so a bad path is reported first.
    const auto output = resolvePath(a.positional[a.demo ? 0 : 1]);
    if (output.isDirectory())
        fail("cannot write " + output.getFullPathName() + ": it is a folder");
    if (!output.getParentDirectory().isDirectory())
        fail("cannot write " + output.getFullPathName() + ": the folder " +
             output.getParentDirectory().getFullPathName() + " does not exist");

    const auto presets = choosePresets(a.presets);
    // An empty File stands for the demo input. The pointer into presets stays valid because
    // presets outlives runJobs in this scope.
    const Job job{a.demo ? juce::File() : resolvePath(a.positional[0]),
                  presets.empty() ? nullptr : &presets[0], output};
    refuseWritingOverInputs({job}, "choose another output file");
    RunOptions options;
    options.render = a.render;
    options.sets = a.sets;
    // Marks the run as one render to the file the user named.
    options.single = true;
    return runJobs({job}, options);
}

int runBatch(const Arguments& a)
{
    if (!a.demo && a.positional.isEmpty())
        fail("--out-dir needs at least one input file (or --demo)");

    juce::Array<juce::File> inputs;
    for (const auto& path : a.positional)
        inputs.add(resolvePath(path));
    const auto presets = choosePresets(a.presets);
    const auto jobs = planBatch(inputs, a.demo, presets, resolvePath(a.outDir));

    RunOptions options;
    options.render = a.render;
    options.sets = a.sets;
    // Without --jobs, the batch uses one thread per usable core.
    options.threads = a.jobs > 0 ? a.jobs : usableCores();
    options.force = a.force;
    return runJobs(jobs, options);
}

int run(const Arguments& a)
{
    // --list-presets takes precedence over everything else, ignoring any inputs, outputs and
    // --out-dir given with it.
    if (a.listPresets)
    {
        std::cout << presetListing(userPresetFolder());
        return 0;
    }
    return a.outDir.isNotEmpty() ? runBatch(a) : runSingle(a);
}
} // namespace

int main(int argc, char* argv[])
{
    // Termination signals are taken before any work starts, so an interruption during a render
    // goes to that handling.
    mw::render::takeTerminationSignals();
    // A file size limit then fails the write that meets it, which is reported, rather than ending
    // the program with a partial file.
    std::signal(SIGXFSZ, SIG_IGN);

    // JUCE stays initialised for the whole run, because the initialiser lives until main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    // Arguments are read as UTF-8 so that non-ASCII file names survive.
    for (int i = 1; i < argc; ++i)
        args.add(juce::CharPointer_UTF8(argv[i]));

    try
    {
        // Every error reported through fail() ends here as a Failure: one prefixed line on stderr
        // and exit status 1. A successful run returns runJobs' status, or 0 for a preset listing.
        return run(parseArguments(args));
    }
    catch (const Failure& failure)
    {
        std::cerr << "mottlewisp-render: " << failure.message << "\n";
        return 1;
    }
}
