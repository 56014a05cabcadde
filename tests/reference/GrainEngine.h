#pragma once

#include "reference/ReferenceCommon.h"

#include "reference/OutputStage.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace mwref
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
class GrainEngine
{
public:
    // Seeded once from the operating system.
    GrainEngine();
    explicit GrainEngine(std::uint32_t seed);

    // Allocates the ring the first time; afterwards only clears it.
    void prepare(double sampleRate, float attackCoeff, float releaseCoeff);

    float processSample(float input, float sizeMs, float scatter, float pitch, float spread, float drive,
                        float mix, float density, float reverseProbability, bool freeze) noexcept;

    // Reproducible grains for tests and offline renders.
    void setSeed(std::uint32_t seed);

    // Forgets everything heard so far (ring, voices, envelopes); used when the signal that
    // reached the engine was not finite.
    void clearState() noexcept;

    // Read-only views for tests and diagnostics.
    const GrainVoice& getVoice(int index) const { return voices[(size_t) index]; }
    int getNumActiveVoices() const noexcept;
    int getWritePosition() const noexcept { return writePosition; }
    float getSamplesSinceSpawn() const noexcept { return samplesSinceSpawn; }
    float getIntervalFactor() const noexcept { return intervalFactor; }
    float getActiveGrainAverage() const noexcept { return activeGrainAverage; }
    float getWetEnvelope() const noexcept { return wetEnvelope; }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::mt19937& getRandomGenerator() const noexcept { return rng; }
    const std::vector<float>& getCaptureBuffer() const noexcept { return captureBuffer; }

    // Observers for the tests, beside the engine: they change nothing it computes.
    void setClockLog(std::vector<GrainClockTick>* log) noexcept { clockLog = log; }
    std::int64_t getGrainsStarted() const noexcept { return grainsStarted; }

private:
    void spawnGrain(float length, float pitch, float spread, float scatter,
                    float reverseProbability) noexcept;
    float draw() noexcept;

    std::vector<float> captureBuffer;
    std::int32_t writePosition = 0;
    float samplesSinceSpawn = 0.0f;
    float intervalFactor = 1.0f;
    double sampleRate = 44100.0;
    std::array<GrainVoice, kMaxGrains> voices{};
    float activeGrainAverage = 0.0f;
    float wetEnvelope = 0.0f;
    float attackCoeff = 0.01f;
    float releaseCoeff = 0.001f;
    std::mt19937 rng;

    std::vector<GrainClockTick>* clockLog = nullptr;
    std::int64_t samplesProcessed = 0;
    std::int64_t grainsStarted = 0;
};

} // namespace mwref
