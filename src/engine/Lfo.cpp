#include "engine/Lfo.h"

#include "engine/EngineMath.h"
#include "engine/StepRuns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mw
{
namespace
{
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

// An earlier target whose values over the stretch are target k's (k when there is none): filled
// already, from the same phase, by the same step, at the same phase offset, in a shape that is
// a function of the phase alone.
size_t sameValuesAs(size_t k, const PerTarget<float>& startPhase, const PerTarget<float>& increments,
                    const BandSettings& s, const PerTarget<bool>& filled) noexcept
{
    if (s.lfoShape == kShapeRand)
        return k;
    for (size_t j = 0; j < k; ++j)
        if (filled[j] && startPhase[j] == startPhase[k] && increments[j] == increments[k] &&
            s.lfoPhase[j] == s.lfoPhase[k])
            return j;
    return k;
}

// The band values the targets move, each as read for the block; the size is the block's,
// synced or free.
PerTarget<float> modulatedParameters(const BandSettings& s, float grainSizeMs) noexcept
{
    PerTarget<float> values;
    for (const auto& row : kModulationTargets)
        values[row.target] = s.*row.value;
    values[LfoTarget::siz] = grainSizeMs;
    return values;
}

// One target's effective value at each of n samples: `value` moved by the target's sweep of
// its LFO values at the band's fade, by the target kernel. The same formula as modulate(), so
// the two round alike.
template <LfoTarget t>
void modulateSamples(float value, float depth, const float* lfo, const float* fade, float* out, int n,
                     const EngineKernels& kernels) noexcept
{
    constexpr const ModulationTarget& row = kModulationTargets[t];
    constexpr SweepForm form = row.sweep;
    using Apply = TargetSweepJob::Apply;
    TargetSweepJob job{lfo,
                       fade,
                       out,
                       n,
                       sweepDepth(form, depth),
                       form.scale,
                       form.fadeBeforeScale,
                       Apply::sweep,
                       value,
                       row.lowest,
                       row.highest};
    if constexpr (row.effect == ModulationEffect::octaves)
    {
        // The sweep, its powers of two, then the value times them, each a kernel in place.
        kernels.targetSweep(job);
        kernels.exp2(out, out, n);
        job.from = out;
        job.apply = Apply::times;
    }
    else if constexpr (row.effect == ModulationEffect::cycle)
    {
        job.apply = Apply::cycle;
    }
    else
    {
        job.apply = row.effect == ModulationEffect::offset ? Apply::offset : Apply::factor;
    }
    kernels.targetSweep(job);
}

// Every effective value stands still over the stretch: the plain formula's values throughout
// (filled over n samples).
void holdModulated(const ModulatedValues& m, int n, ModulatedBlock& out) noexcept
{
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        std::fill_n(out.effective[k].begin(), n, m[k]);
    out.filterMoves = false;
    out.steady = true;
}

// The formulas of modulate(), sample by sample, from the LFO values and the fade in out.
// current holds the values of heard targets that stand still over the stretch.
void modulatePerSample(const LfoStretch& stretch, const PerTarget<float>& current, ModulatedBlock& out,
                       const EngineKernels& kernels) noexcept
{
    const BandSettings& s = *stretch.settings;
    const int n = stretch.numSamples;

    // Heard targets not filled per sample hold their value over the stretch; the values of a
    // target at depth 0 are never read.
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        if (!out.valuesFilled[k] && s.lfoDepth[k] != 0.0f)
            std::fill_n(out.values[k].begin(), n, current[k]);

    // A target at depth 0 leaves its value at the parameter's, exactly as the formula would.
    const auto resting = modulate(s, PerTarget<float>{}, 0.0f, stretch.grainSizeMs);
    const auto parameters = modulatedParameters(s, stretch.grainSizeMs);
    forEachTarget([&](auto target) {
        constexpr LfoTarget t = decltype(target)::value;
        float* effective = out.effective[t].data();
        if (s.lfoDepth[t] == 0.0f)
            std::fill_n(effective, n, resting[t]);
        else
            modulateSamples<t>(parameters[t], s.lfoDepth[t], out.values[t].data(), out.amount.data(),
                               effective, n, kernels);
    });

    // The band filter reads the centre and the width.
    out.filterMoves = s.lfoDepth[LfoTarget::ctr] != 0.0f || s.lfoDepth[LfoTarget::wid] != 0.0f;
    out.steady = false;
}
} // namespace

ModulatedValues modulate(const BandSettings& s, const PerTarget<float>& v, float amt,
                         float grainSizeMs) noexcept
{
    const auto parameters = modulatedParameters(s, grainSizeMs);
    ModulatedValues m;
    forEachTarget([&](auto target) {
        constexpr LfoTarget t = decltype(target)::value;
        constexpr const ModulationTarget& row = kModulationTargets[t];
        const float sweep = sweepOf(row.sweep, v[t], s.lfoDepth[t], amt);
        if constexpr (row.effect == ModulationEffect::octaves)
            m[t] = applySweep(row, parameters[t], std::exp2(sweep));
        else
            m[t] = applySweep(row, parameters[t], sweep);
    });
    return m;
}

bool BandLfo::RestingInputs::sameAs(const RestingInputs& o) const noexcept
{
    // Bit for bit: a NaN is the same as itself, and -0 is not 0.
    const auto same = [](const PerTarget<float>& a, const PerTarget<float>& b) {
        return std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
    };
    return shape == o.shape && same(parameters, o.parameters) && same(depth, o.depth) &&
           same(phase, o.phase) && same(multiplier, o.multiplier);
}

void BandLfo::prepare(bool lfoOn) noexcept
{
    restingKnown = false;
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
    restingKnown = false;
}

bool BandLfo::advanceFade(float coeff, const bool* lfoOn, int numSamples, float* amounts) noexcept
{
    bool moved = false;
    int i = 0;
    while (i < numSamples)
    {
        const bool on = lfoOn[i];
        const float target = on ? 1.0f : 0.0f;
        const float next = amount + (target - amount) * coeff;
        if (next == amount)
        {
            // Settled: the fade stands still for as long as the switch stays.
            const void* other = std::memchr(lfoOn + i, on ? 0 : 1, (size_t) (numSamples - i));
            const int j = other != nullptr ? (int) (static_cast<const bool*>(other) - lfoOn) : numSamples;
            std::fill(amounts + i, amounts + j, amount);
            i = j;
        }
        else
        {
            // A step on the first sample still leaves the stretch at one value.
            moved = moved || i > 0;
            amount = next;
            amounts[i++] = amount;
        }
    }
    return moved;
}

void BandLfo::process(const LfoStretch& stretch, ModulatedBlock& out, const EngineKernels& kernels) noexcept
{
    const int n = stretch.numSamples;
    const bool fadeStill = !advanceFade(stretch.fadeCoeff, stretch.lfoOn, n, out.amount.data());
    const bool silent = fadeStill && out.amount[0] == 0.0f;

    // Off and faded out, at a rate of 0: no phase moves, no value is drawn, the fade is 0.
    if (silent && stretch.rateHz == 0.0f)
    {
        const BandSettings& s = *stretch.settings;
        RestingInputs inputs;
        inputs.parameters = modulatedParameters(s, stretch.grainSizeMs);
        inputs.depth = s.lfoDepth;
        inputs.phase = s.lfoPhase;
        inputs.multiplier = s.lfoMult;
        inputs.shape = s.lfoShape;
        if (!restingKnown || !inputs.sameAs(restingInputs))
        {
            const Targets targets = advanceTargets(stretch, true, out, kernels);
            resting = modulate(s, targets.current, 0.0f, stretch.grainSizeMs);
            restingInputs = inputs;
            restingKnown = true;
        }
        out.valuesFilled = {};
        holdModulated(resting, stretch.fillSteady ? n : 1, out);
        return;
    }
    // Phases that move leave the resting values behind.
    restingKnown = false;

    const Targets targets = advanceTargets(stretch, silent, out, kernels);

    // Nothing that changes within the stretch: the plain formula once, exactly as written.
    if (!targets.anyHeard || silent || (!targets.anyMoving && fadeStill))
    {
        const float fade = silent || !targets.anyHeard ? 0.0f : out.amount[0];
        holdModulated(modulate(*stretch.settings, targets.current, fade, stretch.grainSizeMs),
                      stretch.fillSteady ? n : 1, out);
        return;
    }
    modulatePerSample(stretch, targets.current, out, kernels);
}

BandLfo::Targets BandLfo::advanceTargets(const LfoStretch& stretch, bool silent, ModulatedBlock& out,
                                         const EngineKernels& kernels) noexcept
{
    const BandSettings& s = *stretch.settings;
    const int n = stretch.numSamples;

    // Advance every running target; keep per-sample values of the targets that are heard.
    Targets targets;
    alignas(32) std::array<float, kEngineChunk> phaseBuffer, heldBuffer;
    // Where the phases stood before the stretch and how far they moved per sample.
    PerTarget<float> startPhase{}, increments{};
    for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
    {
        out.valuesFilled[k] = false;
        if (s.lfoMult[k] <= 0.0f)
            continue; // off: value 0, phase still, no draws

        const float increment = lfoPhaseIncrement(stretch.rateHz, s.lfoMult[k], stretch.sampleRate);
        const bool heard = s.lfoDepth[k] != 0.0f;
        targets.anyHeard = targets.anyHeard || heard;
        // At a rate of 0 the phase never moves and never wraps.
        const bool moving = increment > 0.0f;
        startPhase[k] = phases[k];
        increments[k] = increment;
        if (heard && moving && !silent)
        {
            // Targets at the same multiplier and phase offset (every target, at the default
            // multipliers) run the same phases: unless the shape is Rand, whose values are each
            // target's own draws, they have the same values, worked out once.
            const size_t twin = sameValuesAs(k, startPhase, increments, s, out.valuesFilled);
            if (twin != k)
            {
                advancePhase(phases[k], held[k], randoms[k], increment, n, nullptr, nullptr);
                std::copy_n(out.values[twin].begin(), n, out.values[k].begin());
            }
            else
            {
                advancePhase(phases[k], held[k], randoms[k], increment, n, phaseBuffer.data(),
                             heldBuffer.data());
                kernels.lfoShape(s.lfoShape, phaseBuffer.data(), s.lfoPhase[k], heldBuffer.data(),
                                 out.values[k].data(), n);
            }
            out.valuesFilled[k] = true;
            targets.anyMoving = true;
        }
        else
        {
            if (moving)
                advancePhase(phases[k], held[k], randoms[k], increment, n, nullptr, nullptr);
            // A target at depth 0 adds nothing whatever its value.
            if (heard)
                targets.current[k] =
                    lfoShapeValue(s.lfoShape, fractionalPart(phases[k] + s.lfoPhase[k]), held[k]);
        }
    }
    return targets;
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
