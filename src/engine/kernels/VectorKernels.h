#pragma once

// The engine's kernel table, written once as templates on a vector set V (simd::Sse2,
// simd::Avx2 or simd::Avx512) and instantiated by exactly one source file per instruction set,
// each compiled with its own flags (EngineKernelsSse2.cpp, EngineKernelsAvx2.cpp,
// EngineKernelsAvx512.cpp). The kernels come in families, one header each:
//   GrainClockKernels.h  the spawn clock's controls, its next tick
//   GrainKernels.h       a grain's render, the drive's gains
//   FilterKernels.h      the band filters' controls and coefficients, the filter bank
//   LfoKernels.h         the LFO shapes, the targets' sweeps, powers of two
//   BlendKernels.h       the crossfade's gains, the wet and master envelopes, the ducked blend
//   OutputKernels.h      the stutter gate and the soft limiter
//
// Rules every kernel keeps:
// - Every operation is a plain IEEE operation in single precision (double where a kernel says
//   so), no fused multiply-add (the files are built with -ffp-contract=off): every instruction
//   set computes the same values, bit for bit, and tests compare them.
// - Lanes are samples (or bands, or engines, where a kernel says so); a vector's lanes never
//   depend on one another, so the width changes how many values are computed at once and nothing
//   else. The last vector of a run may be partly used: nothing is read or written past the run.
// - Where a kernel stands for the reference's scalar formula, it takes the formula's operations
//   in the formula's order, min and max included (see docs/engine.md, "Operand order").
// - Approximations stay within a few units in the last place of the library functions they
//   replace (docs/engine.md, "What is within a bound").
// - V's internal linkage passes to every instantiation, so nothing compiled for a wider
//   instruction set can reach the baseline code; and nothing here calls a library function that
//   is not a builtin.
#include "engine/EngineKernels.h"
#include "engine/kernels/BlendKernels.h"
#include "engine/kernels/FilterKernels.h"
#include "engine/kernels/GrainClockKernels.h"
#include "engine/kernels/GrainKernels.h"
#include "engine/kernels/LfoKernels.h"
#include "engine/kernels/OutputKernels.h"

namespace mw
{
template <typename V>
struct VectorKernels
{
    // The table of V's kernels, under the instruction set's name.
    static constexpr EngineKernels table(const char* name) noexcept
    {
        EngineKernels k{};
        k.name = name;
        k.fusedMultiplyAdd = V::fused;
        k.grainClockControls = GrainClockKernels<V>::grainClockControls;
        k.nextTick = GrainClockKernels<V>::nextTick;
        k.renderGrain = GrainKernels<V>::renderGrain;
        k.driveGains = GrainKernels<V>::driveGains;
        k.filterControls = FilterKernels<V>::filterControls;
        k.filterCoefficients = FilterKernels<V>::filterCoefficients;
        k.filterBank = FilterKernels<V>::filterBank;
        k.lfoShape = LfoKernels<V>::lfoShape;
        k.targetSweep = LfoKernels<V>::targetSweep;
        k.exp2 = LfoKernels<V>::exp2Block;
        k.mixGains = BlendKernels<V>::mixGains;
        k.followEnvelopes = BlendKernels<V>::followEnvelopes;
        k.masterEnvelope = BlendKernels<V>::masterEnvelope;
        k.duckedBlend = BlendKernels<V>::duckedBlend;
        k.stutterGate = OutputKernels<V>::stutterGate;
        k.softLimit = OutputKernels<V>::softLimitBlock;
        return k;
    }
};
} // namespace mw
