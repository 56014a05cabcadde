#pragma once

#include "engine/EngineTypes.h"

namespace mw
{
// The engine's kernel layer: every loop on vectors runs here, behind this table; the rest of the
// engine is scalar code that orders the steps. The kernels are written once as templates on a
// vector set (kernels/VectorKernels.h and the family headers beside it) and instantiated once
// per instruction set, each in its own source file compiled with its own flags; the table for
// the processor at hand is chosen at run time. Every table computes the same values, bit for bit
// (see docs/engine.md, "Kernels").

// Samples [begin, end) of a grain in the block take the values start + (i - begin) * step, each
// product and sum exact (a run of stepRun, StepRuns.h); runs follow one another without gaps.
struct ValueRun
{
    int begin, end;
    float start, step;
};

// One grain rendered over consecutive samples of a block: window, four-point interpolation
// from the capture ring, drive, amplitude, added into the grain sum.
struct GrainRenderJob
{
    // The window phase and read position (not wrapped) per sample: either in the arrays, or,
    // where phaseRuns is not null, made from runs covering the whole grain, which saves writing
    // and reading them back.
    const float* phase;
    const float* position;
    const ValueRun* phaseRuns;
    const ValueRun* positionRuns;
    int count;
    bool insideRing; // every position lies in [0, ringLength): no wrapping needed
    float amplitude;

    // The capture ring of ringLength samples; indices -1 to ringLength + 2 are readable (the
    // ends are mirrored), so the four taps never need wrapping.
    const float* ring;
    int ringLength;

    // Per sample, from this grain's first sample: the tanh gain (0 where the drive is off) and
    // drive - 0.5 (0 where there is no folding).
    const float* driveGain;
    const float* foldDepth;
    bool driven, folded; // anywhere in the range

    float* sum; // from this grain's first sample

    // The block's input is written into the ring before grains are rendered. A grain reading
    // ahead of the write head must see what the ring held before: those samples are in
    // overwritten (sample k of the block wrote ring index writeStart + k). Null when this
    // grain cannot read ahead.
    const float* overwritten;
    int writeStart;
    int blockLength;
    int firstSample; // this grain's first sample within the block
};

// One LFO target's values over count samples, from the LFO's values `from` and the band's fade:
// the sweep t = ((from x depth) x scale) x fade, or ((from x depth) x fade) x scale where
// fadeBeforeScale, then value + t (offset), (t + 1) x value (factor), t itself (sweep) or
// (t + value) + 1 wrapped into [0, 1) as wrapUnit wraps it (cycle); or, for times, value x from.
// Offsets, factors and times are held within [lowest, highest] as limitTo holds them.
struct TargetSweepJob
{
    enum class Apply
    {
        offset,
        factor,
        sweep,
        times,
        cycle
    };
    const float* from;
    const float* fade; // not read for times
    float* out;        // may be from
    int count;
    float depth, scale;
    bool fadeBeforeScale;
    Apply apply;
    float value, lowest, highest;
};

// The wet envelopes of up to kMaxFollowers grain engines over the same count samples (at most
// kEngineChunk), side by side: each follows the magnitude of its grain sum (followEnvelope) and
// keeps its value after every sample.
struct EnvelopeJob
{
    static constexpr int kMaxFollowers = 8;

    int count;
    int numFollowers;
    struct Follower
    {
        const float* sum;
        float* followed;
        float envelope; // carried on
        float attack, release;
    } follower[kMaxFollowers];
};

// The ducked equal-power blend of a dry and a wet signal over count samples, with the wet
// envelope after each sample: (dryGain x dry) x duckedGainForDepth(duckDepth, envelope) +
// wetGain x wet, for the grain engines and the master stage alike.
struct DuckedBlendJob
{
    const float* dry;
    const float* wet;
    const float* envelope;
    float* out; // may be dry
    int count;
    // The gains per sample, or where gainsPerSample is false one value each for every sample.
    const float *dryGain, *wetGain, *duckDepth;
    bool gainsPerSample;
};

// The band-pass filters of up to four bands over the same input, both channels, side by side:
// the framework state-variable filter's arithmetic in every lane.
struct FilterBankJob
{
    static constexpr int kMaxBands = 4;

    int count;
    const float* input[2]; // left and right; in mono both are the left channel
    int numBands;
    struct Band
    {
        float* output[2];        // right null in mono (its state then stays as it is)
        const float *g, *r2, *h; // coefficients, per sample or one value each
        bool perSample;
        float s1[2], s2[2]; // the integrator states, carried on
    } band[kMaxBands];
};

// The kernel table, by family (the family headers in kernels/).
struct EngineKernels
{
    const char* name;
    // Whether the approximations' polynomials and the grain's interpolation fuse each product
    // with the sum after it (one rounding instead of two): AVX2 and AVX-512 do, SSE2 does not.
    // Tables alike in this compute the same values bit for bit.
    bool fusedMultiplyAdd;

    // The spawn clock (GrainClockKernels.h).

    // The spawn clock's controls per sample: the grain length max(16, size / 1000 x fs) samples,
    // the interval's floor max(8, length / 16) and the spacing fs / max(density, 0.1).
    void (*grainClockControls)(const float* sizeMs, const float* density, int count, float sampleRate,
                               float* length, float* floor, float* spacing);
    // The first sample j in [from, count) at which a spawn clock ticks: since (its count of
    // samples since the last tick, before sample from) + j - from + 1 reaches
    // max(floor[j], spacing[j] x factor); count when it ticks at none. The counts must be whole
    // numbers below 2^24, which every float sum of them gives exactly.
    int (*nextTick)(const float* floor, const float* spacing, float factor, float since, int from, int count);

    // Grains (GrainKernels.h).

    void (*renderGrain)(const GrainRenderJob& job);
    // Grain drive per sample: tanh gain (0 at drive 0.01 and below) and fold depth (drive - 0.5
    // above 0.5, else 0).
    void (*driveGains)(const float* drive, int count, float* gain, float* foldDepth);

    // Band filters (FilterKernels.h).

    // The band filter's controls per sample, in place: each centre held at most highest, and the
    // resonance bandQualityForWidth(width).
    void (*filterControls)(float* centres, const float* widths, int count, float highest, float* resonance);
    // The band-pass filter's coefficients per sample, as the framework's state-variable
    // filter computes them in double precision.
    void (*filterCoefficients)(const float* cutoff, const float* resonance, int count, double sampleRate,
                               float* g, float* r2, float* h);
    void (*filterBank)(FilterBankJob& job);

    // The LFO and its targets (LfoKernels.h).

    // An LFO shape (by its choice index) at the cycle positions phase[i] + offset taken modulo 1:
    // the sine as sin(f x 6.2831855) within 1e-6, the others exactly; Rand gives held[i].
    void (*lfoShape)(int shape, const float* phase, float offset, const float* held, float* out, int count);
    void (*targetSweep)(const TargetSweepJob& job);
    // out[i] = 2 ^ x[i]; x and out may be the same.
    void (*exp2)(const float* x, float* out, int count);

    // Envelopes and blends (BlendKernels.h).

    // The crossfade's gains per sample: dry gain cos, wet gain sin and the ducking depth
    // (P x 0.8) x P with P = 2 cos sin.
    void (*mixGains)(const float* mix, int count, float* dry, float* wet, float* duckDepth);
    void (*followEnvelopes)(EnvelopeJob& job);
    // The master envelope after each of count samples in followed: followEnvelope of the larger
    // magnitude of left and right, from envelope; returns the last.
    float (*masterEnvelope)(const float* left, const float* right, int count, float envelope, float attack,
                            float release, float* followed);
    void (*duckedBlend)(const DuckedBlendJob& job);

    // A band's output stages (OutputKernels.h).

    // The stutter gate over count samples of one channel, in place: phase[i] is the gate's cycle
    // position after sample i's advance, offset[i] the effective phase offset.
    void (*stutterGate)(float* samples, const float* phase, const float* offset, int count, float depth,
                        float attack, float release);
    // softLimit, in place.
    void (*softLimit)(float* samples, int count);
};

// Asks the processor for the cache lines of the bytes from first to last, so that they arrive
// while other work runs.
void prefetchLines(const void* first, const void* last) noexcept;

// The SSE2 kernels, which every x86-64 processor runs.
const EngineKernels& baselineKernels() noexcept;
// The AVX2 kernels, or null when this processor lacks AVX2.
const EngineKernels* avx2Kernels() noexcept;
// The AVX-512 kernels (F, DQ, BW and VL), or null when this processor lacks any of them.
const EngineKernels* avx512Kernels() noexcept;
// The widest kernels this processor runs.
const EngineKernels& widestKernels() noexcept;

// The kernels a request names ("sse2", "avx2" or "avx512", in any case) where this processor
// runs them; the widest for no request, an unknown name or one the processor cannot run.
const EngineKernels& chooseKernels(const char* request) noexcept;

// The kernels the engine runs: chooseKernels of the environment variable MOTTLEWISP_KERNELS,
// read once. Narrower tables are there to compare and measure the instruction sets without
// rebuilding; every table computes the same values.
const EngineKernels& engineKernels() noexcept;
} // namespace mw
