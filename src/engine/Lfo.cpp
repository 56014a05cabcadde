#include "engine/Lfo.h"

#include "engine/BandFilter.h"
#include "engine/EngineMath.h"
#include "engine/StepRuns.h"

#include <algorithm>
#include <cmath>

namespace mw
{
namespace
{
// fmod(x, 1) for x >= 0; exact, and for the gate phase's range ([0, 3)) a subtraction.
inline float wrapUnit(float x) noexcept
{
    if (x < 1.0f && x >= 0.0f)
        return x;
    if (x >= 1.0f && x < 2.0f)
        return x - 1.0f;
    if (x >= 2.0f && x < 3.0f)
        return x - 2.0f;
    return std::fmod(x, 1.0f);
}

inline float drawHeldValue(juce::Random& random) noexcept
{
    return 2.0f * random.nextFloat() - 1.0f;
}

// Advances one target's phase over numSamples samples by increment (> 0) per sample, wrapping
// at 1 and drawing a new held value at each wrap. Where phaseOut and heldOut are given they
// receive the phase and held value after each sample's advance.
void advancePhase(float& phase, float& held, juce::Random& random, float increment, int numSamples,
                  float* phaseOut, float* heldOut) noexcept
{
    int filled = 0;
    phase = advanceWrapping(phase, increment, numSamples, phaseOut, [&](int i) {
        if (heldOut != nullptr)
            std::fill(heldOut + filled, heldOut + i, held);
        held = drawHeldValue(random);
        filled = i;
    });
    if (heldOut != nullptr)
        std::fill(heldOut + filled, heldOut + numSamples, held);
}

// Each target's formula: its LFO value v, depth d and the fade amt applied to the parameter.
// modulate() and the per-sample path both go through these, so they round alike.
inline float centreOctaves(float v, float d, float amt) noexcept
{
    return v * d * amt * 2.0f;
}
inline float modulatedCentre(float centre, float power) noexcept
{
    return limitTo(centre * power, 20.0f, 20000.0f);
}
inline float modulatedWidth(float v, float d, float amt, float width) noexcept
{
    return limitTo(v * d * amt * 50.0f + width, 0.1f, 100.0f);
}
inline float modulatedMix(float v, float d, float amt, float mix) noexcept
{
    return limitTo(v * d * amt + mix, 0.0f, 1.0f);
}
inline float modulatedPitch(float v, float d, float amt, float pitch) noexcept
{
    return limitTo(((v * d) * 12.0f) * amt + pitch, -12.0f, 12.0f);
}
inline float modulatedScatter(float v, float d, float amt, float scatter) noexcept
{
    return limitTo(v * d * amt + scatter, 0.0f, 1.0f);
}
// The gate phase before it is wrapped into [0, 1).
inline float unwrappedGatePhase(float v, float d, float amt, float gatePhase) noexcept
{
    return d * v * 0.5f * amt + gatePhase + 1.0f;
}
inline float modulatedSizeMs(float v, float d, float amt, float grainSizeMs) noexcept
{
    return limitTo((d * d * d * v * amt + 1.0f) * grainSizeMs, 1.0f, 10000.0f);
}
inline float modulatedDensity(float v, float d, float amt, float density) noexcept
{
    return limitTo((d * v * amt + 1.0f) * density, 0.5f, 500.0f);
}
inline float modulatedReverse(float v, float d, float amt, float reverseProbability) noexcept
{
    return limitTo(d * v * 100.0f * amt + reverseProbability, 0.0f, 100.0f);
}
inline float modulatedDrive(float v, float d, float amt, float drive) noexcept
{
    return limitTo(d * v * amt + drive, 0.0f, 1.0f);
}

template <typename Formula>
void fillPerSample(float* out, int numSamples, Formula&& formula) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = formula(i);
}
} // namespace

ModulatedValues modulate(const BandSettings& s, const PerTarget<float>& v, float amt,
                         float grainSizeMs) noexcept
{
    using T = LfoTarget;
    const auto& d = s.lfoDepth;
    ModulatedValues m;
    m.centre = modulatedCentre(s.center, std::exp2(centreOctaves(v[T::ctr], d[T::ctr], amt)));
    m.width = modulatedWidth(v[T::wid], d[T::wid], amt, s.width);
    m.mix = modulatedMix(v[T::mix], d[T::mix], amt, s.mix);
    m.pitch = modulatedPitch(v[T::pit], d[T::pit], amt, s.pitch);
    m.scatter = modulatedScatter(v[T::sct], d[T::sct], amt, s.scatter);
    m.gatePhase = wrapUnit(unwrappedGatePhase(v[T::gph], d[T::gph], amt, s.gatePhase));
    m.sizeMs = modulatedSizeMs(v[T::siz], d[T::siz], amt, grainSizeMs);
    m.density = modulatedDensity(v[T::den], d[T::den], amt, s.density);
    m.reverseProbability = modulatedReverse(v[T::rev], d[T::rev], amt, s.reverseProbability);
    m.drive = modulatedDrive(v[T::drv], d[T::drv], amt, s.drive);
    return m;
}

void BandLfo::prepare(bool lfoOn) noexcept
{
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
    {
        phases[k] = 0.0f;
        held[k] = drawHeldValue(randoms[k]);
    }
    amount = lfoOn ? 1.0f : 0.0f;
}

void BandLfo::setSeeds(const PerTarget<juce::int64>& seeds) noexcept
{
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        randoms[k].setSeed(seeds[k]);
}

void BandLfo::advanceFade(float coeff, const bool* lfoOn, int numSamples, float* amounts) noexcept
{
    int i = 0;
    while (i < numSamples)
    {
        const bool on = lfoOn[i];
        const float target = on ? 1.0f : 0.0f;
        const float next = amount + (target - amount) * coeff;
        if (next == amount)
        {
            // Settled: the fade stands still for as long as the switch stays.
            int j = i;
            while (j < numSamples && lfoOn[j] == on)
                ++j;
            std::fill(amounts + i, amounts + j, amount);
            i = j;
        }
        else
        {
            amount = next;
            amounts[i++] = amount;
        }
    }
}

void BandLfo::process(const BandSettings& s, float rateHz, float grainSizeMs, float fs, float amountCoeff,
                      const bool* lfoOn, int n, ModulatedBlock& out, const EngineKernels& kernels) noexcept
{
    using T = LfoTarget;
    advanceFade(amountCoeff, lfoOn, n, out.amount.data());

    const bool fadeStill =
        std::all_of(out.amount.begin(), out.amount.begin() + n, [&](float a) { return a == out.amount[0]; });
    const bool silent = fadeStill && out.amount[0] == 0.0f;

    // Advance every running target; keep per-sample values of the targets that are heard.
    PerTarget<float> current{}; // the values when nothing moves
    bool anyHeard = false, anyMoving = false;
    alignas(32) std::array<float, kEngineChunk> phaseBuffer, heldBuffer;
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
    {
        out.valuesFilled[k] = false;
        if (s.lfoMult[k] <= 0.0f)
            continue; // off: value 0, phase still, no draws

        const float increment = lfoPhaseIncrement(rateHz, s.lfoMult[k], fs);
        const bool heard = s.lfoDepth[k] != 0.0f;
        anyHeard = anyHeard || heard;
        // At a rate of 0 the phase never moves and never wraps.
        const bool moving = increment > 0.0f;
        if (heard && moving && !silent)
        {
            advancePhase(phases[k], held[k], randoms[k], increment, n, phaseBuffer.data(), heldBuffer.data());
            kernels.lfoShape(s.lfoShape, phaseBuffer.data(), s.lfoPhase[k], heldBuffer.data(),
                             out.values[k].data(), n);
            out.valuesFilled[k] = true;
            anyMoving = true;
        }
        else
        {
            if (moving)
                advancePhase(phases[k], held[k], randoms[k], increment, n, nullptr, nullptr);
            // A target at depth 0 adds nothing whatever its value.
            if (heard)
                current[k] = lfoShapeValue(s.lfoShape, fractionalPart(phases[k] + s.lfoPhase[k]), held[k]);
        }
    }

    // Nothing that changes within the stretch: the plain formula once, exactly as written.
    if (!anyHeard || silent || (!anyMoving && fadeStill))
    {
        const auto m = modulate(s, current, silent || !anyHeard ? 0.0f : out.amount[0], grainSizeMs);
        std::fill_n(out.centre.begin(), n, m.centre);
        std::fill_n(out.width.begin(), n, m.width);
        std::fill_n(out.mix.begin(), n, m.mix);
        std::fill_n(out.pitch.begin(), n, m.pitch);
        std::fill_n(out.scatter.begin(), n, m.scatter);
        std::fill_n(out.gatePhase.begin(), n, m.gatePhase);
        std::fill_n(out.sizeMs.begin(), n, m.sizeMs);
        std::fill_n(out.density.begin(), n, m.density);
        std::fill_n(out.reverseProbability.begin(), n, m.reverseProbability);
        std::fill_n(out.drive.begin(), n, m.drive);
        out.filterMoves = false;
        out.steady = true;
        return;
    }

    // Heard targets not filled per sample hold their value over the stretch; the values of a
    // target at depth 0 are never read.
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        if (!out.valuesFilled[k] && s.lfoDepth[k] != 0.0f)
            std::fill_n(out.values[k].begin(), n, current[k]);

    // The formulas of modulate(), sample by sample. A target at depth 0 leaves its value at the
    // parameter's, exactly as the formula would.
    const auto base = modulate(s, PerTarget<float>{}, 0.0f, grainSizeMs);
    const auto& d = s.lfoDepth;
    const float* a = out.amount.data();
    const auto perSample = [&](T t) { return d[t] != 0.0f; };
    const auto& v = out.values;

    if (perSample(T::ctr))
    {
        const float* vc = v[T::ctr].data();
        const float dc = d[T::ctr];
        alignas(32) std::array<float, kEngineChunk> octaves;
        fillPerSample(octaves.data(), n, [&](int i) { return centreOctaves(vc[i], dc, a[i]); });
        kernels.exp2(octaves.data(), out.centre.data(), n);
        fillPerSample(out.centre.data(), n,
                      [&](int i) { return modulatedCentre(s.center, out.centre[(size_t) i]); });
    }
    else
    {
        std::fill_n(out.centre.begin(), n, base.centre);
    }

    const auto fill = [&](ModulatedBlock::Samples& target, T t, float baseValue, auto formula) {
        if (perSample(t))
        {
            const float* vt = v[t].data();
            const float dt = d[t];
            fillPerSample(target.data(), n, [&](int i) { return formula(vt[i], dt, a[i]); });
        }
        else
        {
            std::fill_n(target.begin(), n, baseValue);
        }
    };
    fill(out.width, T::wid, base.width,
         [&](float x, float dd, float amt) { return modulatedWidth(x, dd, amt, s.width); });
    fill(out.mix, T::mix, base.mix,
         [&](float x, float dd, float amt) { return modulatedMix(x, dd, amt, s.mix); });
    fill(out.pitch, T::pit, base.pitch,
         [&](float x, float dd, float amt) { return modulatedPitch(x, dd, amt, s.pitch); });
    fill(out.scatter, T::sct, base.scatter,
         [&](float x, float dd, float amt) { return modulatedScatter(x, dd, amt, s.scatter); });
    // The gate phase stays within [0, 3) before wrapping, where whole cycles come off exactly by
    // subtraction (written without branches, so the loop vectorises); anything else takes fmod.
    fill(out.gatePhase, T::gph, base.gatePhase, [&](float x, float dd, float amt) {
        const float y = unwrappedGatePhase(x, dd, amt, s.gatePhase);
        const float once = y - (y >= 1.0f ? 1.0f : 0.0f);
        return once - (once >= 1.0f ? 1.0f : 0.0f);
    });
    if (perSample(T::gph))
        for (int i = 0; i < n; ++i)
            if (!(out.gatePhase[(size_t) i] >= 0.0f && out.gatePhase[(size_t) i] < 1.0f))
                out.gatePhase[(size_t) i] =
                    wrapUnit(unwrappedGatePhase(v[T::gph][(size_t) i], d[T::gph], a[i], s.gatePhase));
    fill(out.sizeMs, T::siz, base.sizeMs,
         [&](float x, float dd, float amt) { return modulatedSizeMs(x, dd, amt, grainSizeMs); });
    fill(out.density, T::den, base.density,
         [&](float x, float dd, float amt) { return modulatedDensity(x, dd, amt, s.density); });
    fill(out.reverseProbability, T::rev, base.reverseProbability,
         [&](float x, float dd, float amt) { return modulatedReverse(x, dd, amt, s.reverseProbability); });
    fill(out.drive, T::drv, base.drive,
         [&](float x, float dd, float amt) { return modulatedDrive(x, dd, amt, s.drive); });

    out.filterMoves = perSample(T::ctr) || perSample(T::wid);
    out.steady = false;
}

float lfoRateHz(const BandSettings& s, double bpm) noexcept
{
    if (!s.lfoOn)
        return 0.0f;
    if (s.lfoSync)
        return ((float) bpm / 60.0f) / kDivisionBeats[(size_t) std::clamp(s.lfoDiv, 0, kDivisionCount - 1)];
    return s.lfoRate;
}

float grainSizeForBlockMs(const BandSettings& s, double bpm) noexcept
{
    if (!s.grainSync)
        return s.grainSizeMs;
    return kDivisionBeats[(size_t) std::clamp(s.grainDiv, 0, kDivisionCount - 1)] / ((float) bpm / 60000.0f);
}
} // namespace mw
