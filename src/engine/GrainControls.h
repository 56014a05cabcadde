#pragma once

#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"

#include <array>

namespace mw
{
// The grain controls at one moment: the effective values after LFO modulation.
struct GrainSettings
{
    float sizeMs = 80.0f;            // [1, 10000]
    float scatter = 0.0f;            // [0, 1]
    float pitch = 0.0f;              // semitones, [-12, 12]
    float spread = 0.0f;             // semitones
    float drive = 0.0f;              // [0, 1]
    float mix = 0.0f;                // [0, 1]
    float density = 12.5f;           // grains per second, [0.5, 500]
    float reverseProbability = 0.0f; // percent
    bool freeze = false;
};

// The grain controls over a stretch of samples: one value per sample of each modulated
// control; the pitch spread and freeze hold for the whole stretch.
struct GrainControls
{
    const float* sizeMs;
    const float* scatter;
    const float* pitch;
    const float* drive;
    const float* mix;
    const float* density;
    const float* reverseProbability;
    float spread;
    bool freeze;
    bool steady = false; // every control holds one value throughout: only the first is read
};

// What a grain engine derives from its controls, sample by sample. Engines at one sample rate
// fed the same controls (the two channels of a band) derive the same, so it is worked out once
// for both.
class GrainBlock
{
public:
    void derive(const GrainControls& controls, int numSamples, float sampleRate,
                const EngineKernels& kernels) noexcept;

private:
    friend class GrainEngine;

    // The first sample from `from` at which a spawn clock ticks, given its count of samples
    // since the last tick before that sample and its interval factor; numSamples when none does.
    int findTick(float since, int from, int numSamples, float factor) const noexcept;

    alignas(32) std::array<float, kEngineChunk> grainLength{};
    // The interval's floor: 8 samples or a sixteenth of the grain length.
    alignas(32) std::array<float, kEngineChunk> minimumInterval{};
    alignas(32) std::array<float, kEngineChunk> spacing{};   // fs / density, before the jitter
    alignas(32) std::array<float, kEngineChunk> driveGain{}; // 0 where the drive is off
    alignas(32) std::array<float, kEngineChunk> foldDepth{}; // 0 where there is no folding
    alignas(32) std::array<float, kEngineChunk> mixDry{};
    alignas(32) std::array<float, kEngineChunk> mixWet{};
    alignas(32) std::array<float, kEngineChunk> duckDepth{};
    const EngineKernels* clockKernels = nullptr; // the table derive() was given
    const float* pitch = nullptr;
    const float* scatter = nullptr;
    const float* reverseProbability = nullptr;
    float spread = 0.0f;
    bool freeze = false, driven = false, folded = false;
    bool steadyClock = false; // the floor and spacing hold one value throughout
    // 0 when the controls hold still: then the arrays of lengths, floors and spacings and the
    // control pointers are read at their first sample only.
    int stride = 1;
    // A mix that holds still: its gains once, the arrays unused.
    struct
    {
        float dry = 1.0f, wet = 0.0f, duckDepth = 0.0f;
    } steadyMix;
    bool mixHolds = false;
    bool dryOnly = false; // a mix of 0 throughout: the blend gives the input
};
} // namespace mw
