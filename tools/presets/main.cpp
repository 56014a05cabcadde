// mottlewisp-make-presets: writes the factory preset bank (resources/presets) from the table in
// Bank.cpp with the plug-in's own preset writer, and measures what each preset does to sound.
#include "Analysis.h"
#include "Bank.h"

#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "io/SafeFileWrite.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"
#include "scaffolding/DemoSignal.h"
#include "scaffolding/HeadlessDriver.h"
#include "scaffolding/ScratchHome.h"

#include <cstdio>
#include <functional>
#include <iostream>

namespace
{
using mw::presets::PresetDesign;

constexpr double kSampleRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr juce::uint32 kSeed = 1;
constexpr int kBlockSize = 512;
constexpr double kBeat = kSampleRate * 60.0 / kBpm;

const char* const kUsage = R"(Usage:
  mottlewisp-make-presets [--out DIR]       write the factory presets (default: the source tree's
                                            resources/presets) and remove other .xml files there
  mottlewisp-make-presets --check [--out DIR]  exit 1 when the files differ from what would be written
  mottlewisp-make-presets --report [NAME...]   render material through each preset (or those named)
                                            and print what it does, with the distances between them
  mottlewisp-make-presets --readme          print the README section on the factory presets
)";

struct Failure
{
    juce::String message;
};

[[noreturn]] void fail(const juce::String& message)
{
    throw Failure{message};
}

// Applies the design's settings over the defaults, as mottlewisp-render --set does; a value the
// parameter cannot hold exactly fails, so that the table says what the file holds.
void applyDesign(mw::MottlewispAudioProcessor& processor, const PresetDesign& design)
{
    for (const auto& setting : mw::presets::expandSettings(design))
    {
        const auto where = juce::String(design.name) + ": " + setting + ": ";
        if (!setting.contains("="))
            fail(where + "expected ID=VALUE");
        const auto id = setting.upToFirstOccurrenceOf("=", false, false).trim();
        auto* parameter = processor.parameters.getParameter(id);
        if (parameter == nullptr)
            fail(where + "no such parameter");
        const auto parsed =
            mw::parseParameterValue(*parameter, setting.fromFirstOccurrenceOf("=", false, false));
        if (!parsed.value)
            fail(where + parsed.error);
        mw::setParameterValue(*parameter, *parsed.value);
        const float held = parameter->convertFrom0to1(parameter->getValue());
        if (std::abs(held - *parsed.value) > 1.0e-4f * std::max(1.0f, std::abs(*parsed.value)))
            fail(where + "the parameter holds " + juce::String(held) + " instead");
    }
}

juce::String presetText(const PresetDesign& design)
{
    mw::MottlewispAudioProcessor processor;
    applyDesign(processor, design);
    // As the preset library saves: copyState writes every parameter's value into the tree first.
    return mw::presetFileText(processor.parameters.copyState(), design.name);
}

// Writes (or with checkOnly compares) every preset file; returns how many differ or were stray.
int writeBank(const juce::File& folder, bool checkOnly)
{
    if (!folder.isDirectory() && !checkOnly && folder.createDirectory().failed())
        fail("cannot create " + folder.getFullPathName());

    int changed = 0, unchanged = 0, removed = 0;
    juce::StringArray names;
    for (const auto& design : mw::presets::presetDesigns())
    {
        if (const auto problem = mw::presetNameProblem(design.name); problem.isNotEmpty())
            fail(juce::String(design.name) + ": " + problem);
        if (names.contains(design.name, true))
            fail(juce::String(design.name) + ": a second preset of that name");
        names.add(design.name);

        const auto text = presetText(design);
        const auto file = folder.getChildFile(juce::String(design.name) + ".xml");
        // Only a changed file is written, so an unchanged bank does not rebuild the plug-in.
        if (file.existsAsFile() && file.loadFileAsString() == text)
        {
            ++unchanged;
            continue;
        }
        ++changed;
        if (checkOnly)
            std::cout << "differs: " << file.getFileName() << "\n";
        else if (const auto written = mw::io::replaceFileContents(file, text); written.failed())
            fail("cannot write " + file.getFullPathName() + ": " + written.getErrorMessage());
    }

    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.xml"))
    {
        if (names.contains(file.getFileNameWithoutExtension(), true))
            continue;
        ++removed;
        if (checkOnly)
            std::cout << "not in the table: " << file.getFileName() << "\n";
        else if (!file.deleteFile())
            fail("cannot remove " + file.getFullPathName());
    }
    std::cout << (checkOnly ? "would write " : "wrote ") << changed << ", unchanged " << unchanged
              << (checkOnly ? ", would remove " : ", removed ") << removed << " in "
              << folder.getFullPathName() << "\n";
    return changed + removed;
}

void printReadme()
{
    std::cout << "## Factory presets\n\n"
                 "The plug-in comes with these presets. The first time it runs for a user it puts them "
                 "into the preset folder, where they can be changed like any other; a factory preset "
                 "the user deletes stays deleted.\n\n"
                 "| Preset | What it is for |\n"
                 "|---|---|\n";
    auto designs = mw::presets::presetDesigns();
    std::sort(designs.begin(), designs.end(), [](const PresetDesign& a, const PresetDesign& b) {
        return juce::String(a.name).compareIgnoreCase(b.name) < 0;
    });
    for (const auto& design : designs)
        std::cout << "| " << design.name << " | " << design.purpose << " |\n";
}

// ---- Material to render, made in code --------------------------------------------------------

constexpr double kTwoPi = 6.283185307179586;

juce::AudioBuffer<float> silenceAfter(juce::AudioBuffer<float> audio, double seconds)
{
    juce::AudioBuffer<float> longer(audio.getNumChannels(),
                                    audio.getNumSamples() + (int) (seconds * kSampleRate));
    longer.clear();
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        longer.copyFrom(ch, 0, audio, ch, 0, audio.getNumSamples());
    return longer;
}

// A sustained A major chord of soft sawtooth-like tones, slightly detuned between the channels.
juce::AudioBuffer<float> makePad(double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    out.clear();
    const double notes[] = {110.0, 138.59, 164.81, 220.0, 277.18};
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double t = i / kSampleRate;
        const double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        double left = 0.0, right = 0.0;
        for (double f : notes)
            for (int h = 1; h <= 8; ++h)
            {
                left += std::sin(kTwoPi * f * h * t) / h;
                right += std::sin(kTwoPi * f * 1.002 * h * t + 0.3) / h;
            }
        out.setSample(0, i, (float) (0.05 * fade * left));
        out.setSample(1, i, (float) (0.05 * fade * right));
    }
    return out;
}

// Kick on the beats, snare on 2 and 4, closed hats on every 16th, at 120 BPM.
juce::AudioBuffer<float> makeDrums(double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    out.clear();
    juce::Random random(7);
    const int length = out.getNumSamples();
    for (int sixteenth = 0; sixteenth * kBeat / 4 < length; ++sixteenth)
    {
        const int start = (int) (sixteenth * kBeat / 4);
        auto add = [&](int i, float left, float right) {
            if (start + i < length)
            {
                out.addSample(0, start + i, left);
                out.addSample(1, start + i, right);
            }
        };
        if (sixteenth % 4 == 0)
        {
            double phase = 0.0;
            for (int i = 0; i < (int) (0.3 * kSampleRate); ++i)
            {
                const double t = i / kSampleRate;
                phase += kTwoPi * (50.0 + 100.0 * std::exp(-t * 35.0)) / kSampleRate;
                const auto s = (float) (0.7 * std::sin(phase) * std::exp(-t * 10.0));
                add(i, s, s);
            }
        }
        if (sixteenth % 8 == 4)
            for (int i = 0; i < (int) (0.2 * kSampleRate); ++i)
            {
                const double t = i / kSampleRate;
                const auto body = (float) (0.25 * std::sin(kTwoPi * 190.0 * t) * std::exp(-t * 30.0));
                const auto noise = (random.nextFloat() * 2.0f - 1.0f) * 0.3f * (float) std::exp(-t * 18.0);
                add(i, body + noise, body + 0.9f * noise);
            }
        float previous = 0.0f;
        const float accent = sixteenth % 2 == 0 ? 0.14f : 0.08f;
        for (int i = 0; i < (int) (0.04 * kSampleRate); ++i)
        {
            const float white = random.nextFloat() * 2.0f - 1.0f;
            const float s = (white - previous) * accent * (float) std::exp(-i / kSampleRate * 90.0);
            previous = white;
            add(i, 0.8f * s, s);
        }
    }
    return out;
}

// Steady white noise, different in each channel: any rhythm in the output is the plug-in's.
juce::AudioBuffer<float> makeNoise(double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    juce::Random random(11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample(ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.2f);
    return out;
}

// A low sine, for the harmonics that drive adds.
constexpr double kBassHz = 80.0;
juce::AudioBuffer<float> makeBass(double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto s = (float) (0.4 * std::sin(kTwoPi * kBassHz * i / kSampleRate));
        out.setSample(0, i, s);
        out.setSample(1, i, s);
    }
    return out;
}

// ---- Rendering and measuring -------------------------------------------------------------------

using BlockHook = std::function<void(mw::MottlewispAudioProcessor&, int position)>;

juce::AudioBuffer<float> render(const PresetDesign* design, const juce::AudioBuffer<float>& input,
                                const BlockHook& beforeBlock = {})
{
    mw::MottlewispAudioProcessor processor;
    if (design != nullptr)
        applyDesign(processor, *design);
    mw::testing::HeadlessDriver::Options options;
    options.sampleRate = kSampleRate;
    options.numChannels = 2;
    options.blockSize = kBlockSize;
    options.bpm = kBpm;
    options.seed = kSeed;
    mw::testing::HeadlessDriver driver(processor, options);

    juce::AudioBuffer<float> output;
    output.makeCopyOf(input);
    for (int position = 0; position < output.getNumSamples(); position += kBlockSize)
    {
        if (beforeBlock)
            beforeBlock(processor, position);
        const int n = std::min(kBlockSize, output.getNumSamples() - position);
        juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 2, position, n);
        driver.process(view);
    }
    return output;
}

struct Material
{
    juce::AudioBuffer<float> demo, pad, drums, noise, bass;
    int padEnd, drumsEnd;
};

Material makeMaterial()
{
    Material m;
    m.demo = mw::testing::makeDemoSignal(kSampleRate, 8.0);
    m.pad = silenceAfter(makePad(6.0), 3.0);
    m.padEnd = (int) (6.0 * kSampleRate);
    m.drums = silenceAfter(makeDrums(6.0), 2.0);
    m.drumsEnd = (int) (6.0 * kSampleRate);
    m.noise = makeNoise(6.0);
    m.bass = makeBass(3.0);
    return m;
}

// The numbers the designs are judged by, and the level vector that tells presets apart.
struct Measures
{
    double demoRms, demoPeak, demoWidth;
    std::array<double, 4> demoRegions, padRegions;
    double padTail, frozenTail, padCentroidHz, padCentroidMove, padLevelMove, padWidth;
    double drumsRiseFall, drumsHighsChop;
    std::array<std::array<double, 4>, 4> noiseContrast; // [cycle][region]
    std::array<int, 4> noiseOpenSlot16;                 // per region, the loudest 16th-cycle slot
    double bassHarmonics;

    std::vector<double> levelVector() const
    {
        std::vector<double> v(demoRegions.begin(), demoRegions.end());
        v.insert(v.end(), padRegions.begin(), padRegions.end());
        for (const auto& cycle : noiseContrast)
            for (double contrast : cycle)
                v.push_back(contrast);
        return v;
    }
};

constexpr std::array<double, 4> kCycleBeats{1.0, 0.5, 0.3333, 0.25};
constexpr std::array<const char*, 4> kCycleNames{"1/4", "1/8", "1/8T", "1/16"};

std::array<double, 4> regionLevels(const juce::AudioBuffer<float>& audio, int start, int end)
{
    const auto regions = mw::presets::splitRegions(audio, kSampleRate);
    std::array<double, 4> levels{};
    for (size_t r = 0; r < 4; ++r)
        levels[r] = mw::presets::rmsDb(regions[r], start, end);
    return levels;
}

Measures measure(const PresetDesign* design, const Material& m, bool dry)
{
    using namespace mw::presets;
    auto run = [&](const juce::AudioBuffer<float>& input, const BlockHook& hook = {}) {
        if (!dry)
            return render(design, input, hook);
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf(input);
        return copy;
    };
    Measures r{};
    const int settle = (int) (0.5 * kSampleRate);

    const auto demo = run(m.demo);
    r.demoRms = rmsDb(demo);
    r.demoPeak = peakDb(demo);
    r.demoWidth = sideOverMidDb(demo);
    r.demoRegions = regionLevels(demo, 0, -1);

    const auto pad = run(m.pad);
    r.padRegions = regionLevels(pad, settle, m.padEnd);
    const double playing = rmsDb(pad, settle, m.padEnd);
    r.padTail =
        rmsDb(pad, m.padEnd + (int) (0.5 * kSampleRate), m.padEnd + (int) (1.5 * kSampleRate)) - playing;
    const auto centroid = spectralCentroid(pad, kSampleRate, settle, m.padEnd);
    r.padCentroidHz = centroid.meanHz;
    r.padCentroidMove = centroid.movementOctaves;
    r.padLevelMove = levelMovementDb(pad, kSampleRate, settle, m.padEnd);
    r.padWidth = sideOverMidDb(pad, settle, m.padEnd);

    // Freeze pressed on every band while the pad plays, as a player would: what it holds after
    // the input has stopped.
    const auto frozen = run(m.pad, [](mw::MottlewispAudioProcessor& p, int position) {
        if (position == 3 * (int) kSampleRate / kBlockSize * kBlockSize)
            for (int band = 0; band < 4; ++band)
                mw::setParameterValue(*p.parameters.getParameter("grainFreeze" + juce::String(band)), 1.0f);
    });
    r.frozenTail =
        rmsDb(frozen, m.padEnd + (int) (1.0 * kSampleRate), m.padEnd + (int) (3.0 * kSampleRate)) - playing;

    auto drums = run(m.drums);
    r.drumsRiseFall =
        riseOverFallDb(juce::AudioBuffer<float>(drums.getArrayOfWritePointers(), 2, m.drumsEnd), kSampleRate);
    r.drumsHighsChop = cycleContrastDb(splitRegions(drums, kSampleRate)[3], kBeat / 4, settle);

    const auto noise = run(m.noise);
    const auto noiseRegions = splitRegions(noise, kSampleRate);
    for (size_t c = 0; c < 4; ++c)
        for (size_t region = 0; region < 4; ++region)
            r.noiseContrast[c][region] =
                cycleContrastDb(noiseRegions[region], kBeat * kCycleBeats[c], settle);
    for (size_t region = 0; region < 4; ++region)
        r.noiseOpenSlot16[region] = loudestSlot(noiseRegions[region], kBeat / 4, settle);

    const auto bass = run(m.bass);
    r.bassHarmonics = harmonicsDb(bass, kSampleRate, kBassHz, (int) kSampleRate);
    return r;
}

juce::String f1(double value)
{
    return juce::String(value, 1);
}

juce::String regionsText(const std::array<double, 4>& levels, const std::array<double, 4>* reference)
{
    juce::StringArray parts;
    for (size_t r = 0; r < 4; ++r)
        parts.add(juce::String(mw::presets::kRegionNames[r]) + " " + f1(levels[r]) +
                  (reference != nullptr ? " (" + juce::String(levels[r] - (*reference)[r] >= 0 ? "+" : "") +
                                              f1(levels[r] - (*reference)[r]) + ")"
                                        : juce::String()));
    return parts.joinIntoString("  ");
}

void printMeasures(const juce::String& title, const Measures& r, const Measures& dry, const Measures* base)
{
    std::cout << "== " << title << "\n";
    std::cout << "  demo   RMS " << f1(r.demoRms) << " dB (" << (r.demoRms >= dry.demoRms ? "+" : "")
              << f1(r.demoRms - dry.demoRms) << " vs dry), peak " << f1(r.demoPeak) << " dBFS, side/mid "
              << f1(r.demoWidth) << " dB\n";
    std::cout << "         regions "
              << regionsText(r.demoRegions, base != nullptr ? &base->demoRegions : nullptr) << "\n";
    std::cout << "  pad    regions "
              << regionsText(r.padRegions, base != nullptr ? &base->padRegions : nullptr) << "\n";
    std::cout << "         centroid " << juce::String(r.padCentroidHz, 0) << " Hz, moves "
              << juce::String(r.padCentroidMove, 3) << " oct; level moves " << f1(r.padLevelMove)
              << " dB; side/mid " << f1(r.padWidth) << " dB; tail " << f1(r.padTail) << " dB; frozen "
              << f1(r.frozenTail) << " dB\n";
    std::cout << "  drums  rise/fall " << f1(r.drumsRiseFall) << " dB, highs on 16ths "
              << f1(r.drumsHighsChop) << " dB\n";
    std::cout << "  noise  cycle contrast (dB, by region)";
    for (size_t c = 0; c < 4; ++c)
    {
        std::cout << "  " << kCycleNames[c] << ":";
        for (size_t region = 0; region < 4; ++region)
            std::cout << " " << f1(r.noiseContrast[c][region]);
    }
    std::cout << "\n         loudest 16th slot by region:";
    for (int slot : r.noiseOpenSlot16)
        std::cout << " " << slot;
    std::cout << "\n  bass   harmonics " << f1(r.bassHarmonics) << " dB\n";
}

double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

void report(const juce::StringArray& only)
{
    const auto material = makeMaterial();
    const auto dry = measure(nullptr, material, true);
    const auto base = measure(nullptr, material, false);
    printMeasures("(dry input)", dry, dry, nullptr);
    printMeasures("(default settings)", base, dry, nullptr);

    std::vector<std::pair<juce::String, Measures>> measured;
    for (const auto& design : mw::presets::presetDesigns())
    {
        if (!only.isEmpty() && !only.contains(design.name, true))
            continue;
        measured.emplace_back(design.name, measure(&design, material, false));
        printMeasures(design.name, measured.back().second, dry, &base);
        std::cout << std::flush;
    }

    std::cout << "\nDistance of the level vectors (dB: demo and pad regions, noise cycle contrasts)\n";
    for (const auto& [name, m] : measured)
    {
        juce::String nearest;
        double nearestDistance = 1.0e9;
        for (const auto& [other, o] : measured)
            if (other != name && distance(m.levelVector(), o.levelVector()) < nearestDistance)
            {
                nearestDistance = distance(m.levelVector(), o.levelVector());
                nearest = other;
            }
        std::cout << "  " << name.paddedRight(' ', 24) << " from default "
                  << f1(distance(m.levelVector(), base.levelVector()));
        if (nearest.isNotEmpty())
            std::cout << ", nearest " << nearest << " " << f1(nearestDistance);
        std::cout << "\n";
    }
}

int run(const juce::StringArray& args)
{
    juce::File folder(MOTTLEWISP_PRESET_DIR);
    bool check = false, doReport = false, readme = false;
    juce::StringArray names;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--help" || args[i] == "-h")
        {
            std::cout << kUsage;
            return 0;
        }
        if (args[i] == "--out")
        {
            if (i + 1 >= args.size())
                fail("--out needs a folder");
            folder = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        }
        else if (args[i] == "--check")
            check = true;
        else if (args[i] == "--report")
            doReport = true;
        else if (args[i] == "--readme")
            readme = true;
        else if (doReport && !args[i].startsWith("-"))
            names.add(args[i]);
        else
            fail("unknown argument " + args[i] + " (see --help)");
    }

    if (readme)
    {
        printReadme();
        return 0;
    }
    if (doReport)
    {
        report(names);
        return 0;
    }
    return writeBank(folder, check) > 0 && check ? 1 : 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // The writer must see a processor as on a first run, without this user's remembered editor
    // settings, which would otherwise be written into every preset.
    const juce::File home(mw::testing::useScratchHome());
    int status = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add(juce::CharPointer_UTF8(argv[i]));
        try
        {
            status = run(args);
        }
        catch (const Failure& failure)
        {
            std::cerr << "mottlewisp-make-presets: " << failure.message << "\n";
        }
    }
    home.deleteRecursively();
    return status;
}
