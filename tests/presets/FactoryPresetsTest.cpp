// The factory presets as they ship: enough of them, each file exactly what the plug-in's own writer
// makes of the state it holds, and each one sounding clearly like itself over the demo.
#include "presets/FactoryPresets.h"

#include "core/PluginProcessor.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"
#include "support/DemoSignal.h"
#include "support/HeadlessDriver.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr double kBeat = kRate * 60.0 / kBpm;
constexpr double kDemoSeconds = 6.0;
constexpr double kTailSeconds = 1.5;
constexpr int kBlock = 512;

const std::vector<mw::FactoryPreset>& bank()
{
    return mw::factoryPresets();
}

mw::PresetContents parsed(const mw::FactoryPreset& preset)
{
    juce::String error;
    auto contents = mw::parsePreset(preset.xml, error);
    if (!contents)
        throw std::runtime_error((preset.name + ": " + error).toStdString());
    return *contents;
}

// The demo, then silence for what rings on after it.
const juce::AudioBuffer<float>& demoInput()
{
    static const juce::AudioBuffer<float> input = [] {
        const auto demo = mw::testing::makeDemoSignal(kRate, kDemoSeconds);
        juce::AudioBuffer<float> audio(2, demo.getNumSamples() + (int) (kTailSeconds * kRate));
        audio.clear();
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom(ch, 0, demo, ch, 0, demo.getNumSamples());
        return audio;
    }();
    return input;
}

constexpr int demoLength()
{
    return (int) (kDemoSeconds * kRate);
}

// The demo through a fresh processor with the preset loaded as the library loads one (none: the
// defaults), seeded so that every run renders the same.
juce::AudioBuffer<float> render(const mw::FactoryPreset* preset)
{
    mw::MottlewispAudioProcessor processor;
    if (preset != nullptr)
        mw::applyPresetEntries(processor.parameters, parsed(*preset));
    mw::testing::HeadlessDriver::Options options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    options.bpm = kBpm;
    options.seed = 1;
    mw::testing::HeadlessDriver driver(processor, options);

    juce::AudioBuffer<float> audio;
    audio.makeCopyOf(demoInput());
    for (int start = 0; start < audio.getNumSamples(); start += kBlock)
    {
        juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), 2, start,
                                       std::min(kBlock, audio.getNumSamples() - start));
        driver.process(block);
    }
    return audio;
}

// Renders are shared by the tests that look at them: each preset is rendered once per run.
const juce::AudioBuffer<float>& rendered(const mw::FactoryPreset* preset)
{
    static std::map<juce::String, juce::AudioBuffer<float>> renders;
    const auto key = preset != nullptr ? "preset:" + preset->name : juce::String("default");
    auto found = renders.find(key);
    if (found == renders.end())
        found = renders.emplace(key, render(preset)).first;
    return found->second;
}

double power(const juce::AudioBuffer<float>& audio, int start, int end)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            sum += (double) audio.getSample(ch, i) * (double) audio.getSample(ch, i);
    return end > start ? sum / ((double) (end - start) * audio.getNumChannels()) : 0.0;
}

double db(double powerValue, double floor)
{
    return powerValue > 0.0 ? std::max(floor, 10.0 * std::log10(powerValue)) : floor;
}

// Four regions, roughly where the default bands sit, split by fourth-order Butterworth filters.
std::array<juce::AudioBuffer<float>, 4> regionsOf(const juce::AudioBuffer<float>& audio)
{
    constexpr double edges[] = {250.0, 1500.0, 6000.0};
    std::array<juce::AudioBuffer<float>, 4> regions;
    for (size_t r = 0; r < regions.size(); ++r)
    {
        regions[r].makeCopyOf(audio);
        auto pass = [&](double hz, bool high) {
            for (double q : {0.5411961, 1.3065630})
                for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                {
                    juce::IIRFilter filter;
                    filter.setCoefficients(high ? juce::IIRCoefficients::makeHighPass(kRate, hz, q)
                                                : juce::IIRCoefficients::makeLowPass(kRate, hz, q));
                    filter.processSamples(regions[r].getWritePointer(ch), audio.getNumSamples());
                }
        };
        if (r > 0)
            pass(edges[r - 1], true);
        if (r < 3)
            pass(edges[r], false);
    }
    return regions;
}

juce::AudioBuffer<float> sideOf(const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> side(1, audio.getNumSamples());
    for (int i = 0; i < audio.getNumSamples(); ++i)
        side.setSample(0, i, 0.5f * (audio.getSample(0, i) - audio.getSample(1, i)));
    return side;
}

// How strongly the level follows a cycle that starts with the render (as the gates and LFOs do):
// the power folded onto the cycle in eight slots, loudest over quietest, in dB, held at 30 dB
// so that near-silent slots do not swamp the other measures.
double cycleContrast(const juce::AudioBuffer<float>& audio, double cycle)
{
    std::array<double, 8> slots{};
    for (int i = (int) (0.5 * kRate); i < demoLength(); ++i)
    {
        const double position = i / cycle;
        const auto slot = (size_t) std::min(7, (int) ((position - std::floor(position)) * 8.0));
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            slots[slot] += (double) audio.getSample(ch, i) * (double) audio.getSample(ch, i);
    }
    const auto [quietest, loudest] = std::minmax_element(slots.begin(), slots.end());
    if (*loudest <= 0.0)
        return 0.0;
    return std::min(30.0, 10.0 * std::log10(*loudest / std::max(*quietest, 1.0e-30)));
}

// Sharp rises against sharp falls of the level in 5 ms steps, in dB: hits as played rise at once
// and fade, reversed ones swell and stop.
double riseOverFall(const juce::AudioBuffer<float>& audio)
{
    const int step = (int) (0.005 * kRate);
    double rise = 0.0, fall = 0.0, previous = 0.0;
    for (int start = 0; start + step <= demoLength(); start += step)
    {
        const double level = std::sqrt(power(audio, start, start + step));
        (level > previous ? rise : fall) += (level - previous) * (level - previous);
        previous = level;
    }
    return rise > 0.0 && fall > 0.0 ? 10.0 * std::log10(rise / fall) : 0.0;
}

// What a listener would call its levels: per region the level, the stereo side's level and how
// the level moves with the beat, the quarter-note triplet and the 16th; then the shape of the
// hits and what rings on after the demo, all in dB.
std::vector<double> levelVector(const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> playing(2, demoLength());
    for (int ch = 0; ch < 2; ++ch)
        playing.copyFrom(ch, 0, audio, ch, 0, demoLength());
    const auto regions = regionsOf(playing);
    const auto sides = regionsOf(sideOf(playing));
    std::vector<double> v;
    for (size_t r = 0; r < 4; ++r)
    {
        v.push_back(db(power(regions[r], 0, demoLength()), -90.0));
        v.push_back(db(power(sides[r], 0, demoLength()), -90.0));
        for (double beats : {1.0, 1.0 / 3.0, 0.25})
            v.push_back(cycleContrast(regions[r], beats * kBeat));
    }
    v.push_back(riseOverFall(playing));
    const double tail = power(audio, demoLength() + (int) (0.5 * kRate), audio.getNumSamples());
    v.push_back(std::max(-60.0, db(tail, -150.0) - db(power(playing, 0, demoLength()), -150.0)));
    return v;
}

double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

double peakOf(const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max(peak, audio.getMagnitude(ch, 0, audio.getNumSamples()));
    return peak;
}
} // namespace

TEST(FactoryPresets, TheBankHoldsAtLeastSixteenPresetsUnderUsableDistinctNames)
{
    ASSERT_GE(bank().size(), 16u);
    juce::StringArray seen;
    for (size_t i = 0; i < bank().size(); ++i)
    {
        const auto& preset = bank()[i];
        SCOPED_TRACE(preset.name);
        EXPECT_TRUE(preset.name.isNotEmpty());
        EXPECT_EQ(mw::presetNameProblem(preset.name), juce::String());
        // Names that differ only in case would be one file on some systems.
        EXPECT_FALSE(seen.contains(preset.name, true));
        seen.add(preset.name);
        if (i > 0)
        {
            EXPECT_LT(bank()[i - 1].name.compareIgnoreCase(preset.name), 0);
        }
        EXPECT_EQ(mw::findFactoryPreset(preset.name), &preset);
    }
    EXPECT_EQ(mw::findFactoryPreset("No Such Preset"), nullptr);
}

TEST(FactoryPresets, EachFileIsWhatThePluginsWriterMakesOfTheStateItHolds)
{
    for (const auto& preset : bank())
    {
        SCOPED_TRACE(preset.name);
        const auto contents = parsed(preset);
        EXPECT_EQ(contents.rootProperties["presetName"].toString(), preset.name);

        mw::MottlewispAudioProcessor processor;
        const auto parameterCount = processor.getParameters().size();
        // Every parameter, so that loading it sets the whole sound, whatever was loaded before.
        EXPECT_EQ((int) contents.entries.size(), parameterCount);
        for (const auto& entry : contents.entries)
            EXPECT_NE(processor.parameters.getParameter(entry.id), nullptr) << entry.id;

        mw::applyPresetEntries(processor.parameters, contents);
        EXPECT_EQ(mw::presetFileText(processor.parameters.copyState(), preset.name), preset.xml);

        int changed = 0;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                changed += ranged->getValue() != ranged->getDefaultValue() ? 1 : 0;
        EXPECT_GT(changed, 0) << "the preset is the default setting";
    }
}

TEST(FactoryPresets, EachRendersTheDemoFiniteAudibleAndAtASensibleLevel)
{
    const auto& dry = demoInput();
    const double dryDb = db(power(dry, 0, demoLength()), -150.0);
    for (const auto& preset : bank())
    {
        SCOPED_TRACE(preset.name);
        const auto& out = rendered(&preset);
        ASSERT_TRUE(mw::testing::allFinite(out));
        const double levelDb = db(power(out, 0, demoLength()), -150.0);
        // Within a few dB of the demo as it went in, as a user switching presets expects; the
        // default setting itself is about 5 dB below it.
        EXPECT_GT(levelDb, dryDb - 8.0);
        EXPECT_LT(levelDb, dryDb + 6.0);
        EXPECT_LT(peakOf(out), 1.0) << "the output clips";
    }
}

TEST(FactoryPresets, EachDiffersClearlyFromTheDefaultAndFromEveryOtherInItsLevels)
{
    // In dB over 22 measures: a preset that changes only a hair, or two that are nearly the same
    // setting, stay well below this.
    constexpr double kClearMargin = 4.0;
    // The renders are seeded: the same setting measures the same, so the margin is all setting.
    EXPECT_LT(distance(levelVector(rendered(nullptr)), levelVector(render(nullptr))), 1.0e-9);

    std::vector<std::pair<juce::String, std::vector<double>>> vectors{
        {"the default", levelVector(rendered(nullptr))}};
    for (const auto& preset : bank())
        vectors.emplace_back(preset.name, levelVector(rendered(&preset)));

    for (size_t a = 1; a < vectors.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            EXPECT_GT(distance(vectors[a].second, vectors[b].second), kClearMargin)
                << vectors[a].first << " and " << vectors[b].first << " sound nearly the same";
}
