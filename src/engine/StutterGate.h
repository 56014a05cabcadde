#pragma once

#include "engine/StepRuns.h"

namespace mw
{
// The free-running position of one channel's gate within its cycle.
struct GatePhase
{
    double sampleRate = 44100.0;
    float phase = 0.0f; // within [0, 1)
};

// Gate envelope at cycle position p: rises over the first `attack` of the cycle, stays open
// until half the cycle, falls over the next `release`, and stays closed for the rest.
inline float gateEnvelope(float p, float attack, float release) noexcept
{
    if (p < attack)
        return attack > 0.0f ? p / attack : 1.0f;
    if (p < 0.5f)
        return 1.0f;
    if (p < 0.5f + release)
        return release > 0.0f ? 1.0f - (p - 0.5f) / release : 0.0f;
    return 0.0f;
}

// The gate counts as switched on only from a depth of 0.001; below that it is off and its
// phase stands still.
inline bool gateIsActive(bool gateOn, float depth) noexcept
{
    return gateOn && depth >= 0.001f;
}

// Advances the phase by one sample of a cycle of cycleLength samples and gates one sample.
// offset is the effective gate phase within [0, 1).
inline float processGateSample(GatePhase& gate, float sample, float cycleLength, float offset, float depth,
                               float attack, float release) noexcept
{
    gate.phase += 1.0f / cycleLength;
    if (gate.phase >= 1.0f)
        gate.phase -= 1.0f;

    float p = offset + gate.phase;
    if (p >= 1.0f)
        p -= 1.0f;

    const float e = gateEnvelope(p, attack, release);
    return sample * (1.0f - depth * (1.0f - e));
}

// Advances a gate's phase over numSamples samples of a cycle of cycleLength samples, writing
// the phase after each sample's advance into phases: the same sums as processGateSample makes.
inline void advanceGate(GatePhase& gate, float cycleLength, float* phases, int numSamples) noexcept
{
    gate.phase = advanceWrapping(gate.phase, 1.0f / cycleLength, numSamples, phases, [](int) {});
}

// Cycle length in samples of a note of `beats` at the given tempo: not rounded, so the phase
// follows fractional cycles exactly.
inline float gateCycleLength(float beats, double bpm, double sampleRate) noexcept
{
    const float q = (float) (bpm / 60.0 / sampleRate);
    return beats / q;
}
} // namespace mw
