#include "engine/GrainEngine.h"

#include "engine/RandomSeeds.h"
#include "engine/SimdOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mw::kernel::sse2
{
namespace
{
using V = simd::Sse2;
#include "engine/GrainRenderKernel.inc"
} // namespace
} // namespace mw::kernel::sse2

#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/SimdOpsAvx2.h"
namespace mw::kernel::avx2
{
namespace
{
using V = simd::Avx2;
#include "engine/GrainRenderKernel.inc"
} // namespace
} // namespace mw::kernel::avx2
#pragma GCC pop_options

namespace mw
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kRingLength = (float) kCaptureLength;

inline int wrapIndex(int index) noexcept
{
    index %= kCaptureLength;
    return index < 0 ? index + kCaptureLength : index;
}


// fmod(position, ring length) moved into [0, length), as the reference read does it. The
// common cases are a subtraction away; fmod is exact, and so are these.
inline float wrapPosition(float p) noexcept
{
    if (p >= kRingLength)
        p = p < 2.0f * kRingLength ? p - kRingLength : std::fmod(p, kRingLength);
    else if (p <= -kRingLength)
        p = std::fmod(p, kRingLength);
    if (p < 0.0f)
        p += kRingLength;
    return p;
}
} // namespace

GrainEngine::GrainEngine() : GrainEngine(osRandomSeed()) {}

GrainEngine::GrainEngine(std::uint32_t seed) : rng(seed)
{
    updateDerivedConstants();
}

void GrainEngine::setSeed(std::uint32_t seed)
{
    rng.seed(seed);
}

void GrainEngine::updateDerivedConstants() noexcept
{
    sampleRateFloat = (float) sampleRate;
    averageCoeff = 1.0f - std::exp(-1.0f / (sampleRateFloat * 0.075f));
    cachedMix = -1.0f;
    cachedDrive = -1.0f;
    cachedSizeMs = -1.0f;
    cachedDensity = -1.0f;
}

void GrainEngine::prepare(double newSampleRate, float newAttackCoeff, float newReleaseCoeff)
{
    sampleRate = newSampleRate;
    attackCoeff = newAttackCoeff;
    releaseCoeff = newReleaseCoeff;
    captureBuffer.assign((size_t) kCaptureLength, 0.0f);
    writePosition = 0;
    samplesSinceSpawn = 0.0f;
    intervalFactor = 1.0f;
    activeGrainAverage = 0.0f;
    wetEnvelope = 0.0f;
    activeMask.fill(0);
    activeCount = 0;
    updateDerivedConstants();
}

void GrainEngine::clearState() noexcept
{
    std::fill(captureBuffer.begin(), captureBuffer.end(), 0.0f);
    activeGrainAverage = 0.0f;
    wetEnvelope = 0.0f;
    activeMask.fill(0);
    activeCount = 0;
}

GrainVoice GrainEngine::getVoice(int index) const noexcept
{
    const auto i = (size_t) index;
    GrainVoice v;
    v.position = position[i];
    v.rate = std::abs(step[i]);
    v.phase = phase[i];
    v.phaseIncrement = phaseIncrement[i];
    v.length = length[i];
    v.amplitude = amplitude[i];
    v.active = activeMask[i] != 0;
    v.reversed = step[i] < 0.0f;
    return v;
}

float GrainEngine::draw() noexcept
{
    // 24 random bits scaled into [0, 1).
    return (float) (rng() >> 8) * (1.0f / 16777216.0f);
}

float GrainEngine::processSample(float input, float sizeMs, float scatter, float pitch, float spread, float drive,
                                 float mix, float density, float reverseProbability, bool freeze) noexcept
{
    const float fs = sampleRateFloat;

    if (!freeze && !captureBuffer.empty())
    {
        captureBuffer[(size_t) writePosition] = input;
        if (++writePosition == kCaptureLength)
            writePosition = 0;
    }

    if (sizeMs != cachedSizeMs)
    {
        cachedSizeMs = sizeMs;
        grainLength = std::max(16.0f, sizeMs / 1000.0f * fs);
    }
    if (density != cachedDensity)
    {
        cachedDensity = density;
        spawnSpacing = fs / std::max(density, 0.1f);
    }

    samplesSinceSpawn += 1.0f;
    const float interval = std::max({8.0f, grainLength * 0.0625f, spawnSpacing * intervalFactor});
    if (samplesSinceSpawn >= interval)
    {
        samplesSinceSpawn = 0.0f;
        const float r1 = draw();
        const float r2 = draw();
        // The new factor jitters the next interval, not the one that just ended.
        intervalFactor =
            ((2.0f * r1 - 1.0f) * 0.1f + 1.0f) * std::max((2.0f * r2 - 1.0f) * scatter * 0.9f + 1.0f, 0.05f);
        spawnGrain(grainLength, pitch, spread, scatter, reverseProbability);
    }

    activeGrainAverage += averageCoeff * ((float) activeCount - activeGrainAverage);

    const float sum = activeCount > 0 && !captureBuffer.empty() ? renderVoices(drive) : 0.0f;

    wetEnvelope = followEnvelope(wetEnvelope, std::abs(sum), attackCoeff, releaseCoeff);

    if (mix != cachedMix)
    {
        cachedMix = mix;
        const float theta = mix * kHalfPi;
        mixDry = std::cos(theta);
        mixWet = std::sin(theta);
        mixDuckDepth = (mixDry + mixDry) * mixWet;
    }
    const float g = duckedDryGain(mixDuckDepth, wetEnvelope);
    return g * (mixDry * input) + mixWet * sum;
}

float GrainEngine::renderVoices(float drive) noexcept
{
    const bool driven = drive > 0.01f;
    const bool folded = drive > 0.5f;
    if (driven && drive != cachedDrive)
    {
        cachedDrive = drive;
        driveGain = (std::exp(5.0f * drive) - 1.0f) * 8.0f + 1.0f;
    }

    // With one or two sounding grains, vector lanes would mostly idle: render them one by
    // one, with the very expressions of the plain engine.
    if (activeCount <= 2)
        return renderFewVoices(driven, folded);

    // Both kernels compute the same values; the wider one only if the processor has it.
    static const bool useAvx2 = __builtin_cpu_supports("avx2");

    if (useAvx2)
    {
        const kernel::avx2::VoiceArrays arrays{position.data(), step.data(), phase.data(), phaseIncrement.data(),
                                               amplitude.data(), activeMask.data()};
        const auto result = kernel::avx2::renderVoices(arrays, captureBuffer.data(), kCaptureLength, driven, folded,
                                                       driveGain, drive - 0.5f);
        activeCount -= result.ended;
        return result.sum;
    }

    const kernel::sse2::VoiceArrays arrays{position.data(), step.data(), phase.data(), phaseIncrement.data(),
                                           amplitude.data(), activeMask.data()};
    const auto result = kernel::sse2::renderVoices(arrays, captureBuffer.data(), kCaptureLength, driven, folded,
                                                   driveGain, drive - 0.5f);
    activeCount -= result.ended;
    return result.sum;
}

float GrainEngine::renderFewVoices(bool driven, bool folded) noexcept
{
    const float* ring = captureBuffer.data();
    float sum = 0.0f;
    for (size_t v = 0; v < (size_t) kMaxGrains; ++v)
    {
        if (activeMask[v] == 0)
            continue;

        const float w = (1.0f - std::cos(kTwoPi * phase[v])) * 0.5f;

        const float p = wrapPosition(position[v]);
        const int i = (int) p;
        const float t = p - (float) i;
        const float a = ring[wrapIndex(i - 1)];
        const float b = ring[wrapIndex(i)];
        const float c = ring[wrapIndex(i + 1)];
        const float d = ring[wrapIndex(i + 2)];

        float s = b + 0.5f * t * ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - d) + t * (3.0f * (b - c) + d - a)));
        s = s * w;
        if (driven)
        {
            s = std::tanh(driveGain * s);
            if (folded)
                s = s - 0.15f * std::sin(s * kTwoPi * (cachedDrive - 0.5f) * 4.0f);
        }
        sum = sum + s * amplitude[v];

        position[v] += step[v];
        phase[v] += phaseIncrement[v];
        if (phase[v] >= 1.0f)
        {
            activeMask[v] = 0;
            --activeCount;
        }
    }
    return sum;
}

void GrainEngine::spawnGrain(float newLength, float pitch, float spread, float scatter,
                             float reverseProbability) noexcept
{
    size_t slot = 0;
    while (slot < (size_t) kMaxGrains && activeMask[slot] != 0)
        ++slot;
    if (slot == (size_t) kMaxGrains)
        return;

    const float r3 = draw();
    const float rate = std::exp2(((2.0f * r3 - 1.0f) * spread + pitch) / 12.0f);
    length[slot] = newLength;
    phase[slot] = 0.0f;
    phaseIncrement[slot] = 1.0f / newLength;

    const float r4 = draw();
    const bool reversed = reverseProbability * 0.01f > r4;
    step[slot] = reversed ? -rate : rate;

    const float a = std::max(activeGrainAverage, 0.0f);
    const float level = a >= 1.0f ? 1.633f / std::sqrt(a) : 1.0f + 0.633f * a;

    const float r5 = draw();
    amplitude[slot] = std::min(3.0f * scatter, 1.0f) * 0.35f > r5 ? -level : level;

    const float r6 = draw();
    const float start = (float) writePosition - newLength - r6 * (newLength * scatter);
    int startIndex = wrapIndex((int) start);
    if (reversed)
        startIndex = (startIndex + (int) newLength) % kCaptureLength;

    position[slot] = (float) startIndex;
    activeMask[slot] = -1;
    ++activeCount;
}
} // namespace mw
