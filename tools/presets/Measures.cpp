/*
 * Renders each test signal through a processor set to one design, or leaves it dry, and reduces
 * the results to one Measures record. measure runs the demo, pad, freeze, drums, noise and sines
 * steps in turn, and each render builds its own fresh processor. measurePad returns the pad's
 * playing level, which measureFreeze needs, so the pad must be measured first. demoVector and
 * levelVector flatten chosen fields into lists of numbers.
 */
#include "Measures.h"

#include "Analysis.h"
#include "Design.h"
#include "Timing.h"

#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "support/HeadlessDriver.h"

#include <algorithm>
#include <functional>

namespace mw::presets
{
// Order: four region levels, four region side levels, four regions per demo contrast cycle, then
// rise/fall and tail. The tail is floored at -60 dB, so all tails at or below that count the same;
// true silence would measure near -150 minus the level.
std::vector<double> Measures::demoVector() const
{
    std::vector<double> v(demoRegions.begin(), demoRegions.end());
    v.insert(v.end(), demoRegionSides.begin(), demoRegionSides.end());
    for (const auto& cycle : demoRegionContrast)
        v.insert(v.end(), cycle.begin(), cycle.end());
    v.insert(v.end(), {demoRiseFall, std::max(demoTail, -60.0)});
    return v;
}

// Entries are placed by position alone, so inserting a field here moves every entry after it.
std::vector<double> Measures::levelVector() const
{
    std::vector<double> v(demoRegions.begin(), demoRegions.end());
    v.insert(v.end(), {demoSide, demoRiseFall, std::max(demoTail, -60.0)});
    v.insert(v.end(), demoContrast.begin(), demoContrast.end());
    v.insert(v.end(), padRegions.begin(), padRegions.end());
    for (const auto& cycle : noiseContrast)
        v.insert(v.end(), cycle.begin(), cycle.end());
    return v;
}

namespace
{
using BlockHook = std::function<void(MottlewispAudioProcessor&, int position)>;

// Renders a copy of the input in place, block by block, through a fresh processor with fixed rate,
// tempo and seed; a null design keeps the defaults. The last block is whatever remains: 1000
// samples in 256-sample blocks end with 232. beforeBlock runs at each block's start, so parameter
// changes land on block boundaries. Each view takes two channel pointers, so the input needs two
// channels.
juce::AudioBuffer<float> render(const PresetDesign* design, const juce::AudioBuffer<float>& input,
                                const BlockHook& beforeBlock)
{
    MottlewispAudioProcessor processor;
    if (design != nullptr)
        applyDesign(processor, *design);
    testing::HeadlessDriver::Options options;
    options.sampleRate = kSampleRate;
    options.numChannels = 2;
    options.blockSize = kBlockSize;
    options.bpm = kBpm;
    options.seed = kSeed;
    testing::HeadlessDriver driver(processor, options);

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

// What the material becomes: rendered through one design, or left as it is to measure the dry
// input by the same numbers.
struct Run
{
    // Read only when dry is false; null means the defaults.
    const PresetDesign* design;
    bool dry;

    juce::AudioBuffer<float> operator()(const juce::AudioBuffer<float>& input,
                                        const BlockHook& hook = {}) const
    {
        // The dry path returns a copy and ignores any hook, so on the dry input the freeze is
        // never pressed.
        if (!dry)
            return render(design, input, hook);
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf(input);
        return copy;
    }
};

// Measurements skip the first half second, while grains and envelopes fill.
constexpr int kSettle = (int) (0.5 * kSampleRate);

std::array<double, 4> regionLevels(const juce::AudioBuffer<float>& audio, int start, int end)
{
    const auto regions = splitRegions(audio, kSampleRate);
    std::array<double, 4> levels{};
    for (size_t r = 0; r < 4; ++r)
        levels[r] = rmsDb(regions[r], start, end);
    return levels;
}

// The result refers to audio's own samples rather than copying them. It must not outlive audio,
// and length must not exceed audio's sample count; that is why the rendered buffers passed here
// are not const.
juce::AudioBuffer<float> firstSamples(juce::AudioBuffer<float>& audio, int length)
{
    return juce::AudioBuffer<float>(audio.getArrayOfWritePointers(), audio.getNumChannels(), length);
}

// (L − R) / 2 in a single channel; reads channels 0 and 1.
juce::AudioBuffer<float> sideOf(const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> side(1, audio.getNumSamples());
    for (int i = 0; i < audio.getNumSamples(); ++i)
        side.setSample(0, i, 0.5f * (audio.getSample(0, i) - audio.getSample(1, i)));
    return side;
}

void measureDemo(const Run& run, const Material& m, Measures& r)
{
    auto demo = run(m.demo);
    const auto playing = firstSamples(demo, m.demoEnd);
    r.demoRms = rmsDb(playing);
    r.demoPeak = peakDb(demo);
    r.demoSide = rmsDb(sideOf(playing));
    r.demoRiseFall = riseOverFallDb(playing, kSampleRate);
    r.demoTail = rmsDb(demo, m.demoEnd + (int) (0.5 * kSampleRate), -1) - r.demoRms;
    r.demoRegions = regionLevels(playing, 0, -1);
    r.demoRegionSides = regionLevels(sideOf(playing), 0, -1);
    const auto regions = splitRegions(playing, kSampleRate);
    for (size_t c = 0; c < kRegionCycleBeats.size(); ++c)
        for (size_t region = 0; region < 4; ++region)
            r.demoRegionContrast[c][region] =
                cycleContrastDb(regions[region], kBeat * kRegionCycleBeats[c], kSettle);
    for (size_t c = 0; c < kCycleBeats.size(); ++c)
        r.demoContrast[c] = cycleContrastDb(playing, kBeat * kCycleBeats[c], kSettle);
}

// Returns the pad's level while it plays, which the tails are measured against.
double measurePad(const Run& run, const Material& m, Measures& r)
{
    auto pad = run(m.pad);
    r.padRegions = regionLevels(pad, kSettle, m.padEnd);
    const double playing = rmsDb(pad, kSettle, m.padEnd);
    r.padTail =
        rmsDb(pad, m.padEnd + (int) (0.5 * kSampleRate), m.padEnd + (int) (1.5 * kSampleRate)) - playing;
    const auto centroid = spectralCentroid(pad, kSampleRate, kSettle, m.padEnd);
    r.padCentroidHz = centroid.meanHz;
    r.padCentroidMove = centroid.movementOctaves;
    r.padCentroidByBar = centroidByQuarter(pad, kSampleRate, 4 * kBeat, kSettle, m.padEnd);
    r.padCentroidByBeat = centroidByQuarter(pad, kSampleRate, kBeat, kSettle, m.padEnd);
    r.padLevelMove = levelMovementDb(pad, kSampleRate, kSettle, m.padEnd);
    r.padWidth = sideOverMidDb(pad, kSettle, m.padEnd);
    r.padLowLoudestPhase =
        loudestPhase(firstSamples(splitRegions(pad, kSampleRate)[0], m.padEnd), kBeat, kSettle);
    return playing;
}

// Freeze pressed on every band while the pad plays, as a player would: what it holds after the
// input has stopped.
void measureFreeze(const Run& run, const Material& m, double padLevel, Measures& r)
{
    // Integer arithmetic rounds 5 s down to a multiple of kBlockSize. The hook sees only block
    // starts, so position == freezeAt then matches exactly one block.
    const int freezeAt = 5 * (int) kSampleRate / kBlockSize * kBlockSize;
    const auto frozen = run(m.pad, [freezeAt](MottlewispAudioProcessor& p, int position) {
        if (position == freezeAt)
            for (int band = 0; band < 4; ++band)
                setParameterValue(*p.parameters.getParameter("grainFreeze" + juce::String(band)), 1.0f);
    });
    r.frozenTail =
        rmsDb(frozen, m.padEnd + (int) (1.0 * kSampleRate), m.padEnd + (int) (3.0 * kSampleRate)) - padLevel;
}

void measureDrums(const Run& run, const Material& m, Measures& r)
{
    auto drums = run(m.drums);
    r.drumsRiseFall = riseOverFallDb(firstSamples(drums, m.drumsEnd), kSampleRate);
    auto regions = splitRegions(drums, kSampleRate);
    r.drumsHighsChop = cycleContrastDb(regions[3], kBeat / 4, kSettle);
    // Above the kick, where the bands that replay grains backwards are.
    for (int ch = 0; ch < 2; ++ch)
    {
        // regions[1] now holds regions 1 to 3 summed and no longer the 250 Hz–1.5 kHz region
        // alone.
        regions[1].addFrom(ch, 0, regions[2], ch, 0, drums.getNumSamples());
        regions[1].addFrom(ch, 0, regions[3], ch, 0, drums.getNumSamples());
    }
    r.drumsUpperRiseFall = riseOverFallDb(firstSamples(regions[1], m.drumsEnd), kSampleRate);
}

void measureNoise(const Run& run, const Material& m, Measures& r)
{
    const auto noise = run(m.noise);
    const auto regions = splitRegions(noise, kSampleRate);
    for (size_t c = 0; c < kCycleBeats.size(); ++c)
        for (size_t region = 0; region < 4; ++region)
            r.noiseContrast[c][region] = cycleContrastDb(regions[region], kBeat * kCycleBeats[c], kSettle);
    for (size_t region = 0; region < 4; ++region)
    {
        r.noiseOpen16[region] = loudestPhase(regions[region], kBeat / 4, kSettle);
        // A third of a beat: 8th-note triplets.
        r.noiseOpen8T[region] = loudestPhase(regions[region], kBeat * 0.3333, kSettle);
    }
}

void measureSines(const Run& run, const Material& m, Measures& r)
{
    r.bassHarmonics = harmonicsDb(run(m.bass), kSampleRate, kBassHz, (int) kSampleRate);
    r.toneSmear = toneSmearDb(run(m.tone), kSampleRate, kToneHz, (int) (0.5 * kSampleRate));
}
} // namespace

Measures measure(const PresetDesign* design, const Material& m, bool dry)
{
    const Run run{design, dry};
    // Value-initialised, so every field starts at zero before the steps fill it.
    Measures r{};
    measureDemo(run, m, r);
    const double padLevel = measurePad(run, m, r);
    measureFreeze(run, m, padLevel, r);
    measureDrums(run, m, r);
    measureNoise(run, m, r);
    measureSines(run, m, r);
    return r;
}
} // namespace mw::presets
