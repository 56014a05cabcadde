#include "engine/GrainEngine.h"

#include "engine/FastMath.h"
#include "engine/RandomSeeds.h"

#include <algorithm>
#include <cmath>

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
        writePosition = (writePosition + 1) % kCaptureLength;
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

    const float* ring = captureBuffer.data();
    const __m128 ringLength = _mm_set1_ps(kRingLength);
    const __m128 gain = _mm_set1_ps(driveGain);
    const __m128 foldScale = _mm_set1_ps(kTwoPi);
    const __m128 foldDepth = _mm_set1_ps(drive - 0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 total = _mm_setzero_ps();

    for (size_t group = 0; group < (size_t) kMaxGrains; group += 4)
    {
        const __m128 active = _mm_load_ps(reinterpret_cast<const float*>(activeMask.data() + group));
        if (_mm_movemask_ps(active) == 0)
            continue;

        __m128 pos = _mm_load_ps(position.data() + group);
        __m128 ph = _mm_load_ps(phase.data() + group);

        // Read position within the ring; the rare lanes far outside it take the exact route.
        __m128 p = pos;
        p = fast::select(_mm_cmpge_ps(p, ringLength), _mm_sub_ps(p, ringLength), p);
        p = fast::select(_mm_cmplt_ps(p, _mm_setzero_ps()), _mm_add_ps(p, ringLength), p);
        alignas(16) float wrapped[4];
        _mm_store_ps(wrapped, p);
        const int outside = _mm_movemask_ps(
            _mm_and_ps(active, _mm_or_ps(_mm_cmpge_ps(p, ringLength), _mm_cmplt_ps(p, _mm_setzero_ps()))));
        if (outside != 0)
        {
            for (int lane = 0; lane < 4; ++lane)
                if ((outside >> lane) & 1)
                    wrapped[lane] = wrapPosition(position[group + (size_t) lane]);
            p = _mm_load_ps(wrapped);
        }

        const __m128i index = _mm_cvttps_epi32(p);
        const __m128 t = _mm_sub_ps(p, _mm_cvtepi32_ps(index));

        // The four taps' indices, each moved back into the ring (index -1 is the last sample;
        // an index of the ring length, which rounding can produce, is the first).
        const __m128i ringSize = _mm_set1_epi32(kCaptureLength);
        const __m128i base = _mm_and_si128(index, _mm_castps_si128(active));
        const auto wrapDown = [&](__m128i i) {
            return _mm_sub_epi32(i, _mm_and_si128(_mm_cmpgt_epi32(i, _mm_set1_epi32(kCaptureLength - 1)), ringSize));
        };
        const __m128i before = _mm_sub_epi32(base, _mm_set1_epi32(1));
        alignas(16) std::int32_t ia[4], ib[4], ic[4], id[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ia),
                        _mm_add_epi32(before, _mm_and_si128(_mm_cmplt_epi32(before, _mm_setzero_si128()), ringSize)));
        _mm_store_si128(reinterpret_cast<__m128i*>(ib), wrapDown(base));
        _mm_store_si128(reinterpret_cast<__m128i*>(ic), wrapDown(_mm_add_epi32(base, _mm_set1_epi32(1))));
        _mm_store_si128(reinterpret_cast<__m128i*>(id), wrapDown(_mm_add_epi32(base, _mm_set1_epi32(2))));
        alignas(16) float a[4], b[4], c[4], d[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            a[lane] = ring[ia[lane]];
            b[lane] = ring[ib[lane]];
            c[lane] = ring[ic[lane]];
            d[lane] = ring[id[lane]];
        }
        const __m128 va = _mm_load_ps(a), vb = _mm_load_ps(b), vc = _mm_load_ps(c), vd = _mm_load_ps(d);

        // Catmull-Rom, term for term as b + 0.5 t ((c - a) + t ((2a - 5b + 4c - d) + t (3 (b - c) + d - a))).
        const __m128 cubic = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(3.0f), _mm_sub_ps(vb, vc)), vd), va);
        const __m128 quadratic = _mm_sub_ps(
            _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), va), _mm_mul_ps(_mm_set1_ps(5.0f), vb)),
                       _mm_mul_ps(_mm_set1_ps(4.0f), vc)),
            vd);
        __m128 inner = _mm_add_ps(quadratic, _mm_mul_ps(t, cubic));
        inner = _mm_add_ps(_mm_sub_ps(vc, va), _mm_mul_ps(t, inner));
        __m128 s = _mm_add_ps(vb, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), t), inner));
        s = _mm_mul_ps(s, fast::hannWindow(ph));

        if (driven)
        {
            s = fast::tanh(_mm_mul_ps(gain, s));
            if (folded)
            {
                const __m128 arg = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(s, foldScale), foldDepth), _mm_set1_ps(4.0f));
                s = _mm_sub_ps(s, _mm_mul_ps(_mm_set1_ps(0.15f), fast::sin(arg)));
            }
        }

        total = _mm_add_ps(total, _mm_and_ps(active, _mm_mul_ps(s, _mm_load_ps(amplitude.data() + group))));

        // Advance the sounding voices; a voice whose window is complete falls silent.
        pos = fast::select(active, _mm_add_ps(pos, _mm_load_ps(step.data() + group)), pos);
        ph = fast::select(active, _mm_add_ps(ph, _mm_load_ps(phaseIncrement.data() + group)), ph);
        const __m128 stillActive = _mm_and_ps(active, _mm_cmplt_ps(ph, one));
        _mm_store_ps(position.data() + group, pos);
        _mm_store_ps(phase.data() + group, ph);
        _mm_store_ps(reinterpret_cast<float*>(activeMask.data() + group), stillActive);
        static constexpr int kBitsSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        activeCount -= kBitsSet[_mm_movemask_ps(active) & ~_mm_movemask_ps(stillActive)];
    }

    alignas(16) float lanes[4];
    _mm_store_ps(lanes, total);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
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
