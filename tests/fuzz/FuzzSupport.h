#pragma once

#include "core/PluginProcessor.h"
#include "support/HeadlessDriver.h"
#include "support/ScratchHome.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

// What the fuzz targets share: a home of their own, the framework, one prepared instance, and
// the checks whose failure is a finding.
namespace mw::testing::fuzz
{
// A finding that is not a crash: reported, then ended as a crash so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "mottlewisp fuzz: %s\n", what);
    std::abort();
}

inline void initialiseOnce()
{
    static const bool done = [] {
        mw::testing::useScratchHome();
        juce::initialiseJuce_GUI();
        return true;
    }();
    (void) done;
}

// One instance for the whole run, prepared once like a host's (48 kHz, stereo, blocks of 256).
// Every input starts from the defaults, restored as a host restores a project, and the same
// seed; the engine carries on from the input before (its rings and envelopes), as in a host.
// Preparing again for every input (it clears some 30 MB of capture rings) cost most of the
// time of a run.
class Instance
{
public:
    static Instance& get()
    {
        static Instance instance;
        return instance;
    }

    mw::MottlewispAudioProcessor& processor() { return *plugin; }

    void resetToDefaults()
    {
        plugin->setStateInformation(defaults.getData(), (int) defaults.getSize());
        plugin->setRandomSeed(1);
    }

    // Every parameter holds a value of its range.
    void checkParameters()
    {
        for (auto* parameter : plugin->getParameters())
        {
            const float value = parameter->getValue();
            if (!(value >= 0.0f && value <= 1.0f))
                fail("a parameter holds a value outside its range");
        }
    }

    // A few blocks of noise through whatever the input set; every sample out must be a number.
    void processAndCheck(int blocks = 4)
    {
        juce::Random random(7);
        juce::AudioBuffer<float> audio(2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    audio.setSample(ch, i, random.nextFloat() - 0.5f);
            plugin->processBlock(audio, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    if (!std::isfinite(audio.getSample(ch, i)))
                        fail("an output sample is not finite");
        }
    }

private:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;

    Instance()
    {
        initialiseOnce();
        plugin = std::make_unique<mw::MottlewispAudioProcessor>();
        mw::testing::HeadlessDriver::Options options;
        options.sampleRate = kRate;
        options.blockSize = kBlock;
        driver = std::make_unique<mw::testing::HeadlessDriver>(*plugin, options);
        plugin->getStateInformation(defaults);
    }

    std::unique_ptr<mw::MottlewispAudioProcessor> plugin;
    std::unique_ptr<mw::testing::HeadlessDriver> driver;
    juce::MemoryBlock defaults;
};

// Bytes as the plug-in's file readers turn them into text (a byte-order mark, UTF-16, UTF-8,
// or Windows-1252 for bytes that are not UTF-8).
inline juce::String textOf(const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in(data, size, false);
    return in.readEntireStreamAsString();
}
} // namespace mw::testing::fuzz
