#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The built bundles loaded as a host loads them, each through its format's own hosting.
namespace mw::testing
{
// A loaded instance with the format that loaded it, which must outlive it (members are
// destroyed in reverse order: the instance first).
struct HostedBundle
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Loads the one plug-in a bundle holds; a failed test and no instance when it cannot.
inline HostedBundle loadBundle(std::unique_ptr<juce::AudioPluginFormat> format,
                               const juce::String& identifier, double sampleRate, int blockSize)
{
    HostedBundle hosted{std::move(format), nullptr};
    juce::OwnedArray<juce::PluginDescription> types;
    hosted.format->findAllTypesForFile(types, identifier);
    EXPECT_EQ(types.size(), 1) << "plug-ins found in " << identifier;
    if (types.size() != 1)
        return hosted;
    juce::String error;
    hosted.instance = hosted.format->createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
    EXPECT_NE(hosted.instance, nullptr) << error;
    return hosted;
}

inline HostedBundle loadVst3(double sampleRate, int blockSize)
{
    return loadBundle(std::make_unique<juce::VST3PluginFormat>(), MOTTLEWISP_VST3_BUNDLE, sampleRate,
                      blockSize);
}

// LV2 plug-ins are found by their URI once the folder that holds the bundle has been searched.
inline HostedBundle loadLv2(double sampleRate, int blockSize)
{
    auto format = std::make_unique<juce::LV2PluginFormat>();
    format->searchPathsForPlugins(
        juce::FileSearchPath(juce::File(MOTTLEWISP_LV2_BUNDLE).getParentDirectory().getFullPathName()), false,
        false);
    return loadBundle(std::move(format), MOTTLEWISP_LV2_URI, sampleRate, blockSize);
}
} // namespace mw::testing
