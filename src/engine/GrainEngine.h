#pragma once

#include "engine/OutputStage.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace mw
{
inline constexpr int kCaptureLength = 960000;
inline constexpr int kMaxGrains = 16;

struct GrainVoice
{
    float position = 0.0f; // read position in the capture ring, unwrapped
    float rate = 1.0f;     // samples per output sample, always positive
    float phase = 0.0f;    // window phase; the grain ends at 1
    float phaseIncrement = 0.0f;
    float length = 0.0f; // in samples
    float amplitude = 1.0f;
    bool active = false;
    bool reversed = false;
};

// One channel of one band as a granular texture: records its input into a long ring and
// replays up to 16 windowed, pitch-shifted, optionally reversed and saturated grains of it,
// blended with the input by a ducked equal-power crossfade.
//
// The voices are stored field by field so that four of them are rendered at once. Everything
// that decides when and how grains start (clock, random draws, lengths, start positions) is
// computed exactly as written; only the rendering of sounding grains uses the fast
// approximations of FastMath.h.
class GrainEngine
{
public:
    // Seeded once from the operating system.
    GrainEngine();
    explicit GrainEngine(std::uint32_t seed);

    // Allocates the ring the first time; afterwards only clears it.
    void prepare(double sampleRate, float attackCoeff, float releaseCoeff);

    float processSample(float input, float sizeMs, float scatter, float pitch, float spread, float drive, float mix,
                        float density, float reverseProbability, bool freeze) noexcept;

    // Reproducible grains for tests and offline renders.
    void setSeed(std::uint32_t seed);

    // Forgets everything heard so far (ring, voices, envelopes); used when the signal that
    // reached the engine was not finite.
    void clearState() noexcept;

    // Read-only views for tests and diagnostics.
    GrainVoice getVoice(int index) const noexcept;
    int getNumActiveVoices() const noexcept { return activeCount; }
    int getWritePosition() const noexcept { return writePosition; }
    float getSamplesSinceSpawn() const noexcept { return samplesSinceSpawn; }
    float getIntervalFactor() const noexcept { return intervalFactor; }
    float getActiveGrainAverage() const noexcept { return activeGrainAverage; }
    float getWetEnvelope() const noexcept { return wetEnvelope; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::mt19937& getRandomGenerator() const noexcept { return rng; }
    const std::vector<float>& getCaptureBuffer() const noexcept { return captureBuffer; }

private:
    void spawnGrain(float newLength, float pitch, float spread, float scatter, float reverseProbability) noexcept;
    float renderVoices(float drive) noexcept;
    float renderFewVoices(bool driven, bool folded) noexcept;
    float draw() noexcept;
    void updateDerivedConstants() noexcept;

    std::vector<float> captureBuffer;
    std::int32_t writePosition = 0;
    float samplesSinceSpawn = 0.0f;
    float intervalFactor = 1.0f;
    double sampleRate = 44100.0;

    // The 16 voices, field by field, aligned for eight-lane loads.
    alignas(32) std::array<float, kMaxGrains> position{};
    alignas(32) std::array<float, kMaxGrains> step{}; // rate, negative when reversed
    alignas(32) std::array<float, kMaxGrains> phase{};
    alignas(32) std::array<float, kMaxGrains> phaseIncrement{};
    alignas(32) std::array<float, kMaxGrains> length{};
    alignas(32) std::array<float, kMaxGrains> amplitude{};
    alignas(32) std::array<std::int32_t, kMaxGrains> activeMask{}; // all bits set when sounding
    int activeCount = 0;

    float activeGrainAverage = 0.0f;
    float wetEnvelope = 0.0f;
    float attackCoeff = 0.01f;
    float releaseCoeff = 0.001f;
    std::mt19937 rng;

    // Values that only change with the sample rate or with their inputs, kept instead of
    // being recomputed every sample.
    float sampleRateFloat = 44100.0f;
    float averageCoeff = 0.0f;
    float cachedMix = -1.0f, mixDry = 1.0f, mixWet = 0.0f, mixDuckDepth = 0.0f;
    float cachedDrive = -1.0f, driveGain = 1.0f;
    float cachedSizeMs = -1.0f, grainLength = 16.0f;
    float cachedDensity = -1.0f, spawnSpacing = 1.0f;
};
} // namespace mw
