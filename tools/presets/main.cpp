// mottlewisp-make-presets: writes the factory preset bank (resources/presets) from the table in
// Bank.cpp with the plug-in's own preset writer, and measures what each preset does to sound.
#include "Analysis.h"
#include "Bank.h"

#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "io/SafeFileWrite.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"
#include "support/DemoSignal.h"
#include "support/HeadlessDriver.h"
#include "support/ScratchHome.h"

#include <algorithm>
#include <cmath>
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
        // Exactly: on a file system that tells case apart, "drum chop highs.xml" is another preset.
        if (names.contains(file.getFileNameWithoutExtension()))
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
                 "The first time the plug-in runs for a user it installs these presets into the preset "
                 "folder, where they can be changed like any other, and a factory preset the user deletes "
                 "stays deleted.\n\n"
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

// A steady sine: a low one for the harmonics that drive adds, one at the LowMid band's centre
// for how far grains move it from its pitch.
constexpr double kBassHz = 80.0, kToneHz = 1000.0;
juce::AudioBuffer<float> makeSine(double hz, float amplitude, double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto s = (float) ((double) amplitude * std::sin(kTwoPi * hz * i / kSampleRate));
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
    juce::AudioBuffer<float> demo, pad, drums, noise, bass, tone;
    int demoEnd, padEnd, drumsEnd;
};

Material makeMaterial()
{
    Material m;
    m.demo = silenceAfter(mw::testing::makeDemoSignal(kSampleRate, 8.0), 1.5);
    m.demoEnd = (int) (8.0 * kSampleRate);
    m.pad = silenceAfter(makePad(10.0), 3.0);
    m.padEnd = (int) (10.0 * kSampleRate);
    m.drums = silenceAfter(makeDrums(6.0), 2.0);
    m.drumsEnd = (int) (6.0 * kSampleRate);
    m.noise = makeNoise(6.0);
    m.bass = makeSine(kBassHz, 0.4f, 3.0);
    m.tone = makeSine(kToneHz, 0.2f, 2.5);
    return m;
}

constexpr std::array<double, 4> kCycleBeats{1.0, 0.5, 0.3333, 0.25};
constexpr std::array<const char*, 4> kCycleNames{"1/4", "1/8", "1/8T", "1/16"};

// The numbers the designs are judged by, and the level vector that tells presets apart.
struct Measures
{
    // The demo, and the 1.5 s after it ends.
    double demoRms, demoPeak, demoSide, demoRiseFall, demoTail;
    std::array<double, 4> demoRegions, demoContrast;         // contrast by cycle, whole signal
    std::array<double, 4> demoRegionSides;                   // the side signal's level by region
    std::array<std::array<double, 4>, 3> demoRegionContrast; // [1/4, 1/8T, 1/16][region]
    // A steady chord for 10 s, then silence.
    std::array<double, 4> padRegions, padCentroidByBar, padCentroidByBeat;
    double padTail, frozenTail, padCentroidHz, padCentroidMove, padLevelMove, padWidth;
    double padLowLoudestPhase; // in the beat
    // A drum loop.
    double drumsRiseFall, drumsUpperRiseFall, drumsHighsChop;
    // Steady noise: [cycle][region].
    std::array<std::array<double, 4>, 4> noiseContrast;
    std::array<double, 4> noiseOpen16, noiseOpen8T; // per region, where in the cycle it is loudest
    // Sines.
    double bassHarmonics, toneSmear;

    // What the bank's test compares: the demo alone.
    std::vector<double> demoVector() const
    {
        std::vector<double> v(demoRegions.begin(), demoRegions.end());
        v.insert(v.end(), demoRegionSides.begin(), demoRegionSides.end());
        for (const auto& cycle : demoRegionContrast)
            v.insert(v.end(), cycle.begin(), cycle.end());
        v.insert(v.end(), {demoRiseFall, std::max(demoTail, -60.0)});
        return v;
    }

    std::vector<double> levelVector() const
    {
        std::vector<double> v(demoRegions.begin(), demoRegions.end());
        v.insert(v.end(), {demoSide, demoRiseFall, std::max(demoTail, -60.0)});
        v.insert(v.end(), demoContrast.begin(), demoContrast.end());
        v.insert(v.end(), padRegions.begin(), padRegions.end());
        for (const auto& cycle : noiseContrast)
            v.insert(v.end(), cycle.begin(), cycle.end());
        return v;
    }
};

std::array<double, 4> regionLevels(const juce::AudioBuffer<float>& audio, int start, int end)
{
    const auto regions = mw::presets::splitRegions(audio, kSampleRate);
    std::array<double, 4> levels{};
    for (size_t r = 0; r < 4; ++r)
        levels[r] = mw::presets::rmsDb(regions[r], start, end);
    return levels;
}

juce::AudioBuffer<float> firstSamples(juce::AudioBuffer<float>& audio, int length)
{
    return juce::AudioBuffer<float>(audio.getArrayOfWritePointers(), audio.getNumChannels(), length);
}

juce::AudioBuffer<float> sideOf(const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> side(1, audio.getNumSamples());
    for (int i = 0; i < audio.getNumSamples(); ++i)
        side.setSample(0, i, 0.5f * (audio.getSample(0, i) - audio.getSample(1, i)));
    return side;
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

    auto demo = run(m.demo);
    const auto demoPlaying = firstSamples(demo, m.demoEnd);
    r.demoRms = rmsDb(demoPlaying);
    r.demoPeak = peakDb(demo);
    r.demoSide = rmsDb(sideOf(demoPlaying));
    r.demoRiseFall = riseOverFallDb(demoPlaying, kSampleRate);
    r.demoTail = rmsDb(demo, m.demoEnd + (int) (0.5 * kSampleRate), -1) - r.demoRms;
    r.demoRegions = regionLevels(demoPlaying, 0, -1);
    r.demoRegionSides = regionLevels(sideOf(demoPlaying), 0, -1);
    {
        const auto regions = splitRegions(demoPlaying, kSampleRate);
        const double cycles[] = {1.0, 0.3333, 0.25};
        for (size_t c = 0; c < 3; ++c)
            for (size_t region = 0; region < 4; ++region)
                r.demoRegionContrast[c][region] = cycleContrastDb(regions[region], kBeat * cycles[c], settle);
    }
    for (size_t c = 0; c < 4; ++c)
        r.demoContrast[c] = cycleContrastDb(demoPlaying, kBeat * kCycleBeats[c], settle);

    auto pad = run(m.pad);
    r.padRegions = regionLevels(pad, settle, m.padEnd);
    const double playing = rmsDb(pad, settle, m.padEnd);
    r.padTail =
        rmsDb(pad, m.padEnd + (int) (0.5 * kSampleRate), m.padEnd + (int) (1.5 * kSampleRate)) - playing;
    const auto centroid = spectralCentroid(pad, kSampleRate, settle, m.padEnd);
    r.padCentroidHz = centroid.meanHz;
    r.padCentroidMove = centroid.movementOctaves;
    r.padCentroidByBar = centroidByQuarter(pad, kSampleRate, 4 * kBeat, settle, m.padEnd);
    r.padCentroidByBeat = centroidByQuarter(pad, kSampleRate, kBeat, settle, m.padEnd);
    r.padLevelMove = levelMovementDb(pad, kSampleRate, settle, m.padEnd);
    r.padWidth = sideOverMidDb(pad, settle, m.padEnd);
    r.padLowLoudestPhase =
        loudestPhase(firstSamples(splitRegions(pad, kSampleRate)[0], m.padEnd), kBeat, settle);

    // Freeze pressed on every band while the pad plays, as a player would: what it holds after
    // the input has stopped.
    const int freezeAt = 5 * (int) kSampleRate / kBlockSize * kBlockSize;
    const auto frozen = run(m.pad, [freezeAt](mw::MottlewispAudioProcessor& p, int position) {
        if (position == freezeAt)
            for (int band = 0; band < 4; ++band)
                mw::setParameterValue(*p.parameters.getParameter("grainFreeze" + juce::String(band)), 1.0f);
    });
    r.frozenTail =
        rmsDb(frozen, m.padEnd + (int) (1.0 * kSampleRate), m.padEnd + (int) (3.0 * kSampleRate)) - playing;

    auto drums = run(m.drums);
    r.drumsRiseFall = riseOverFallDb(firstSamples(drums, m.drumsEnd), kSampleRate);
    auto drumRegions = splitRegions(drums, kSampleRate);
    r.drumsHighsChop = cycleContrastDb(drumRegions[3], kBeat / 4, settle);
    // Above the kick, where the bands that replay grains backwards are.
    for (int ch = 0; ch < 2; ++ch)
    {
        drumRegions[1].addFrom(ch, 0, drumRegions[2], ch, 0, drums.getNumSamples());
        drumRegions[1].addFrom(ch, 0, drumRegions[3], ch, 0, drums.getNumSamples());
    }
    r.drumsUpperRiseFall = riseOverFallDb(firstSamples(drumRegions[1], m.drumsEnd), kSampleRate);

    const auto noise = run(m.noise);
    const auto noiseRegions = splitRegions(noise, kSampleRate);
    for (size_t c = 0; c < 4; ++c)
        for (size_t region = 0; region < 4; ++region)
            r.noiseContrast[c][region] =
                cycleContrastDb(noiseRegions[region], kBeat * kCycleBeats[c], settle);
    for (size_t region = 0; region < 4; ++region)
    {
        r.noiseOpen16[region] = loudestPhase(noiseRegions[region], kBeat / 4, settle);
        r.noiseOpen8T[region] = loudestPhase(noiseRegions[region], kBeat * 0.3333, settle);
    }

    const auto bass = run(m.bass);
    r.bassHarmonics = harmonicsDb(bass, kSampleRate, kBassHz, (int) kSampleRate);
    r.toneSmear = toneSmearDb(run(m.tone), kSampleRate, kToneHz, (int) (0.5 * kSampleRate));
    return r;
}

juce::String f1(double value)
{
    return juce::String(value, 1);
}

juce::String signedDb(double value)
{
    return (value >= 0.0 ? "+" : "") + f1(value);
}

juce::String regionsText(const std::array<double, 4>& levels, const std::array<double, 4>* reference)
{
    juce::StringArray parts;
    for (size_t r = 0; r < 4; ++r)
        parts.add(
            juce::String(mw::presets::kRegionNames[r]) + " " + f1(levels[r]) +
            (reference != nullptr ? " (" + signedDb(levels[r] - (*reference)[r]) + ")" : juce::String()));
    return parts.joinIntoString("  ");
}

juce::String hzList(const std::array<double, 4>& hz)
{
    juce::StringArray parts;
    for (double h : hz)
        parts.add(juce::String(h, 0));
    return parts.joinIntoString(" ");
}

void printMeasures(const juce::String& title, const Measures& r, const Measures& dry, const Measures* base)
{
    std::cout << "== " << title << "\n";
    std::cout << "  demo   RMS " << f1(r.demoRms) << " dB (" << signedDb(r.demoRms - dry.demoRms)
              << " vs dry), peak " << f1(r.demoPeak) << " dBFS, side " << f1(r.demoSide) << " dB, rise/fall "
              << f1(r.demoRiseFall) << " dB, tail " << f1(r.demoTail) << " dB\n";
    std::cout << "         regions "
              << regionsText(r.demoRegions, base != nullptr ? &base->demoRegions : nullptr) << "\n";
    std::cout << "         cycle contrast";
    for (size_t c = 0; c < 4; ++c)
        std::cout << "  " << kCycleNames[c] << " " << f1(r.demoContrast[c]);
    std::cout << "\n";
    std::cout << "         side by region " << regionsText(r.demoRegionSides, nullptr) << "\n";
    std::cout << "         contrast by region";
    const char* cycleNames[] = {"1/4", "1/8T", "1/16"};
    for (size_t c = 0; c < 3; ++c)
    {
        std::cout << "  " << cycleNames[c] << ":";
        for (double contrast : r.demoRegionContrast[c])
            std::cout << " " << f1(contrast);
    }
    std::cout << "\n";
    std::cout << "  pad    regions "
              << regionsText(r.padRegions, base != nullptr ? &base->padRegions : nullptr) << "\n";
    std::cout << "         centroid " << juce::String(r.padCentroidHz, 0) << " Hz, moves "
              << juce::String(r.padCentroidMove, 3) << " oct; by quarter bar " << hzList(r.padCentroidByBar)
              << "; by quarter beat " << hzList(r.padCentroidByBeat) << "\n";
    std::cout << "         level moves " << f1(r.padLevelMove) << " dB; side/mid " << f1(r.padWidth)
              << " dB; tail " << f1(r.padTail) << " dB; frozen " << f1(r.frozenTail)
              << " dB; lows loudest at " << juce::String(r.padLowLoudestPhase, 2) << " of the beat"
              << "\n";
    std::cout << "  drums  rise/fall " << f1(r.drumsRiseFall) << " dB, above 250 Hz "
              << f1(r.drumsUpperRiseFall) << " dB, highs on 16ths " << f1(r.drumsHighsChop) << " dB\n";
    std::cout << "  noise  cycle contrast (dB, by region)";
    for (size_t c = 0; c < 4; ++c)
    {
        std::cout << "  " << kCycleNames[c] << ":";
        for (size_t region = 0; region < 4; ++region)
            std::cout << " " << f1(r.noiseContrast[c][region]);
    }
    std::cout << "\n         loudest at (fraction of the cycle, by region) 1/16:";
    for (double phase : r.noiseOpen16)
        std::cout << " " << juce::String(phase, 2);
    std::cout << ", 1/8T:";
    for (double phase : r.noiseOpen8T)
        std::cout << " " << juce::String(phase, 2);
    std::cout << "\n  sines  80 Hz harmonics " << f1(r.bassHarmonics) << " dB, 1 kHz smeared "
              << f1(r.toneSmear) << " dB\n";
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

    using Vector = std::vector<double> (Measures::*)() const;
    auto distances = [&](const char* title, Vector vector) {
        std::cout << "\n" << title << "\n";
        for (const auto& [name, m] : measured)
        {
            juce::String nearest;
            double nearestDistance = 1.0e9;
            for (const auto& [other, o] : measured)
                if (other != name && distance((m.*vector)(), (o.*vector)()) < nearestDistance)
                {
                    nearestDistance = distance((m.*vector)(), (o.*vector)());
                    nearest = other;
                }
            std::cout << "  " << name.paddedRight(' ', 24) << " from default "
                      << f1(distance((m.*vector)(), (base.*vector)()));
            if (nearest.isNotEmpty())
                std::cout << ", nearest " << nearest << " " << f1(nearestDistance);
            std::cout << "\n";
        }
    };
    distances(
        "Distance of the level vectors (dB: demo regions, side, rise/fall, tail and cycle contrasts; pad "
        "regions; noise cycle contrasts)",
        &Measures::levelVector);
    distances("Distance on the demo alone (by region: level, side level, 1/4, 1/8T and 1/16 contrasts; "
              "rise/fall, tail)",
              &Measures::demoVector);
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
