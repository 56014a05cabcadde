/*
 * Turns one input stream into a granular texture. Each call to processSample records the input
 * into a ring unless frozen, counts samples up to a jittered spawn interval, and starts a grain in
 * the first free voice. It then sums the active voices, read from the ring with cubic
 * interpolation, shaped by a raised-cosine window and optionally saturated, and crossfades that
 * sum with the dry input. prepare must run first: with an empty ring nothing is recorded and the
 * wet sum stays zero. Random draws happen in a fixed order (two per spawn tick, four per grain),
 * so a given seed reproduces the same grains.
 */
#include "reference/GrainEngine.h"
#include "reference/ReferenceCommon.h"

#include "engine/RandomSeeds.h"

#include <algorithm>
#include <cmath>

namespace mwref
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// C++ % keeps the sign of the dividend, so -1 gives -1 and the correction turns it into
// kCaptureLength - 1.
inline int wrapIndex(int index) noexcept
{
    index %= kCaptureLength;
    return index < 0 ? index + kCaptureLength : index;
}
} // namespace

GrainEngine::GrainEngine() : GrainEngine(osRandomSeed()) {}

GrainEngine::GrainEngine(std::uint32_t seed) : rng(seed) {}

void GrainEngine::setSeed(std::uint32_t seed)
{
    rng.seed(seed);
}

void GrainEngine::prepare(double newSampleRate, float newAttackCoeff, float newReleaseCoeff)
{
    sampleRate = newSampleRate;
    attackCoeff = newAttackCoeff;
    releaseCoeff = newReleaseCoeff;
    // Resets every piece of audio state, but leaves rng and grainsStarted as they are, so
    // reproducible output needs setSeed as well.
    captureBuffer.assign((size_t) kCaptureLength, 0.0f);
    writePosition = 0;
    samplesSinceSpawn = 0.0f;
    intervalFactor = 1.0f;
    activeGrainAverage = 0.0f;
    wetEnvelope = 0.0f;
    for (auto& v : voices)
        v.active = false;
    samplesProcessed = 0;
}

void GrainEngine::clearState() noexcept
{
    // The write position, spawn counter, interval factor and sample count are kept, so the grain
    // clock runs on undisturbed after a reset.
    std::fill(captureBuffer.begin(), captureBuffer.end(), 0.0f);
    activeGrainAverage = 0.0f;
    wetEnvelope = 0.0f;
    for (auto& v : voices)
        v.active = false;
}

int GrainEngine::getNumActiveVoices() const noexcept
{
    int n = 0;
    for (const auto& v : voices)
        n += v.active ? 1 : 0;
    return n;
}

// Dividing by 2^24 keeps every value exact in a float, so the result can never round up to 1.
float GrainEngine::draw() noexcept
{
    // 24 random bits scaled into [0, 1).
    return (float) (rng() >> 8) * (1.0f / 16777216.0f);
}

float GrainEngine::processSample(float input, float sizeMs, float scatter, float pitch, float spread,
                                 float drive, float mix, float density, float reverseProbability,
                                 bool freeze) noexcept
{
    const float fs = (float) sampleRate;

    if (!freeze && !captureBuffer.empty())
    {
        captureBuffer[(size_t) writePosition] = input;
        writePosition = (writePosition + 1) % kCaptureLength;
    }

    // A 50 ms grain at 48 kHz is 2400 samples; anything shorter than 16 samples is raised to 16.
    const float length = std::max(16.0f, sizeMs / 1000.0f * fs);

    samplesSinceSpawn += 1.0f;
    // With fs 48000, density 10, factor 1 and length 2400, the terms are 8, 150 and 4800, so 4800
    // samples pass between grains; the density floor of 0.1 caps the gap at about 10 s.
    const float interval =
        std::max({8.0f, length * 0.0625f, (fs / std::max(density, 0.1f)) * intervalFactor});
    if (samplesSinceSpawn >= interval)
    {
        samplesSinceSpawn = 0.0f;
        const float r1 = draw();
        const float r2 = draw();
        // The new factor jitters the next interval, not the one that just ended.
        intervalFactor =
            ((2.0f * r1 - 1.0f) * 0.1f + 1.0f) * std::max((2.0f * r2 - 1.0f) * scatter * 0.9f + 1.0f, 0.05f);
        if (clockLog != nullptr)
            clockLog->push_back({samplesProcessed, intervalFactor});
        // spawnGrain fills in the tick that was just pushed, so this push has to come first.
        spawnGrain(length, pitch, spread, scatter, reverseProbability);
    }

    const float active = (float) getNumActiveVoices();
    // One-pole smoothing with a 75 ms time constant (3600 samples at 48 kHz), taken before this
    // sample retires any voice.
    activeGrainAverage += (1.0f - std::exp(-1.0f / (fs * 0.075f))) * (active - activeGrainAverage);

    float sum = 0.0f;
    if (!captureBuffer.empty())
    {
        const float* ring = captureBuffer.data();
        for (auto& v : voices)
        {
            if (!v.active)
                continue;

            // Zero at phase 0 and at phase 1, one at phase 0.5.
            const float w = (1.0f - std::cos(kTwoPi * v.phase)) * 0.5f;

            // Reversed grains can move below zero, and fmod keeps that sign, hence the correction.
            float p = std::fmod(v.position, (float) kCaptureLength);
            if (p < 0.0f)
                p += (float) kCaptureLength;
            const int i = (int) p;
            const float t = p - (float) i;
            const float a = ring[wrapIndex(i - 1)];
            const float b = ring[wrapIndex(i)];
            const float c = ring[wrapIndex(i + 1)];
            const float d = ring[wrapIndex(i + 2)];

            // Catmull-Rom cubic through a, b, c and d: t = 0 gives b and t = 1 gives c.
            float s =
                b + 0.5f * t *
                        ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - d) + t * (3.0f * (b - c) + d - a)));
            s = s * w;

            if (drive > 0.01f)
            {
                // k runs from 1 at drive 0 to about 1180 at drive 1.
                const float k = (std::exp(5.0f * drive) - 1.0f) * 8.0f + 1.0f;
                s = std::tanh(k * s);
                if (drive > 0.5f)
                    s = s - 0.15f * std::sin(s * kTwoPi * (drive - 0.5f) * 4.0f);
            }

            sum = sum + s * v.amplitude;

            if (v.reversed)
                v.position -= v.rate;
            else
                v.position += v.rate;
            v.phase += v.phaseIncrement;
            // A voice frees itself after about length samples, once its window phase passes 1.
            if (v.phase >= 1.0f)
                v.active = false;
        }
    }

    wetEnvelope = followEnvelope(wetEnvelope, std::abs(sum), attackCoeff, releaseCoeff);

    // cos² + sin² = 1 gives an equal-power crossfade: mix 0 is dry only and mix 1 is wet only. (c
    // + c) * s equals sin 2θ, which is 0 at both ends and 1 at mix 0.5.
    const float theta = mix * kHalfPi;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float g = duckedDryGain((c + c) * s, wetEnvelope);
    ++samplesProcessed;
    return g * (c * input) + s * sum;
}

void GrainEngine::spawnGrain(float length, float pitch, float spread, float scatter,
                             float reverseProbability) noexcept
{
    // When all 16 voices are busy no grain starts and grainsStarted stays the same, but r1 and r2
    // were already drawn and the tick pushed by processSample keeps only its sample time and
    // factor.
    GrainVoice* voice = nullptr;
    for (auto& v : voices)
    {
        if (!v.active)
        {
            voice = &v;
            break;
        }
    }
    if (voice == nullptr)
        return;

    const float r3 = draw();
    // Semitones to a rate: pitch 12 with spread 0 gives 2, and spread adds a random plus or minus
    // spread semitones.
    voice->rate = std::exp2(((2.0f * r3 - 1.0f) * spread + pitch) / 12.0f);
    voice->length = length;
    voice->phase = 0.0f;
    voice->phaseIncrement = 1.0f / length;

    const float r4 = draw();
    // reverseProbability is in percent: 25 reverses about one grain in four.
    voice->reversed = reverseProbability * 0.01f > r4;

    const float a = std::max(activeGrainAverage, 0.0f);
    // Level rises linearly from 1 to 1.633 as the average reaches 1, then falls as 1.633 /
    // sqrt(a), so it is continuous at 1; a = 4 gives about 0.816.
    const float level = a >= 1.0f ? 1.633f / std::sqrt(a) : 1.0f + 0.633f * a;

    const float r5 = draw();
    // Polarity flips with chance min(3 * scatter, 1) * 0.35, which reaches 35 % at scatter 1/3.
    voice->amplitude = std::min(3.0f * scatter, 1.0f) * 0.35f > r5 ? -level : level;

    const float r6 = draw();
    // Write position 1000, length 2400, scatter 0.5 and r6 0.5 give -2000, which wraps to 958000.
    // A reversed grain then starts at 400, the far end of the same span, and reads back over it.
    const float start = (float) writePosition - length - r6 * (length * scatter);
    int startIndex = wrapIndex((int) start);
    if (voice->reversed)
        startIndex = (startIndex + (int) length) % kCaptureLength;

    voice->position = (float) startIndex;
    voice->active = true;

    ++grainsStarted;
    if (clockLog != nullptr)
    {
        auto& tick = clockLog->back();
        tick.slot = (int) (voice - voices.data());
        tick.length = length;
        tick.rate = voice->rate;
        tick.amplitude = voice->amplitude;
        tick.startPosition = voice->position;
        tick.reversed = voice->reversed;
    }
}
} // namespace mwref
