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

// The gate counts as switched on only from a depth of 0.001; below that it is off and its
// phase stands still.
inline bool gateIsActive(bool gateOn, float depth) noexcept
{
    return gateOn && depth >= 0.001f;
}

// Advances a gate's phase over numSamples samples of a cycle of cycleLength samples: each sample
// adds 1 / cycleLength and takes a whole cycle off once the phase reaches 1. phases receives the
// phase after each sample's advance; the envelope is EngineKernels::stutterGate's.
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
