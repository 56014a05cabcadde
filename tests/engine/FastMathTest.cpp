// The engine's fast arithmetic: the vector kernels of every instruction set this processor runs
// against the library functions they stand in for and against each other, and the step runs
// against the sequential additions they reproduce.
#include "engine/EngineKernels.h"
#include "engine/GuardedFloats.h"
#include "engine/KernelTables.h"
#include "engine/Lfo.h"
#include "engine/ModulationTargets.h"
#include "engine/OutputStage.h"
#include "engine/StepRuns.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using mw::testing::runnableKernelTables;

std::vector<float> sweep(float from, float to, int count)
{
    std::vector<float> x((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = from + (to - from) * (float) i / (float) (count - 1);
    return x;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<float> ringOf(std::mt19937& random, int length, float amplitude)
{
    // Three samples of slack either side, as the grain engine keeps the ring's ends mirrored.
    std::vector<float> storage((size_t) length + 4);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    for (int i = 0; i < length; ++i)
        storage[(size_t) i + 1] = dist(random);
    storage[0] = storage[(size_t) length];
    for (int k = 0; k < 3; ++k)
        storage[(size_t) length + 1 + (size_t) k] = storage[1 + (size_t) k];
    return storage;
}

// The plain expressions of one grain sample, as the sample-by-sample engine writes them.
float plainGrainSample(const float* ring, int length, float phase, float position, float drive)
{
    const float w = (1.0f - std::cos(6.2831855f * phase)) * 0.5f;
    float p = std::fmod(position, (float) length);
    if (p < 0.0f)
        p += (float) length;
    const int i = (int) p;
    const float t = p - (float) i;
    const auto at = [&](int k) { return ring[((k % length) + length) % length]; };
    const float a = at(i - 1), b = at(i), c = at(i + 1), d = at(i + 2);
    float s =
        b + 0.5f * t * ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - d) + t * (3.0f * (b - c) + d - a)));
    s = s * w;
    if (drive > 0.01f)
    {
        const float k = (std::exp(5.0f * drive) - 1.0f) * 8.0f + 1.0f;
        s = std::tanh(k * s);
        if (drive > 0.5f)
            s = s - 0.15f * std::sin(s * 6.2831855f * (drive - 0.5f) * 4.0f);
    }
    return s;
}

// An undriven grain sample against the plain expressions where the kernels fuse multiply-adds:
// the interpolation's inner terms (2a - 5b + 4c - d and the like) reach several times the ring's
// samples, and its steps round there once instead of twice: within a unit in the last place of
// those terms, which is several of the sample's.
constexpr float kFusedNoDriveBound = 6e-7f;

struct RenderedGrain
{
    std::vector<float> sum;
};

using mw::testing::GuardedFloats;

// A grain of n samples at a drive and amplitude over ringStorage (the ring with its mirrored
// ends), its drive gains and its sum kept alongside; the caller says where its phases and
// positions come from, then renders job.
struct GrainJobFixture
{
    GrainJobFixture(const mw::EngineKernels& k, const float* ringStorage, int ringLength, int n, float drive,
                    float amplitude)
        : gain((size_t) n),
          fold((size_t) n),
          sum((size_t) n, 0.0f)
    {
        const std::vector<float> driveAll((size_t) n, drive);
        k.driveGains(driveAll.data(), n, gain.data(), fold.data());
        job.count = n;
        job.insideRing = false;
        job.amplitude = amplitude;
        job.ring = ringStorage + 1;
        job.ringLength = ringLength;
        job.driveGain = gain.data();
        job.foldDepth = fold.data();
        job.driven = drive > 0.01f;
        job.folded = drive > 0.5f;
        job.sum = sum.data();
    }
    GrainJobFixture(const GrainJobFixture&) = delete;
    GrainJobFixture& operator=(const GrainJobFixture&) = delete;

    std::vector<float> gain, fold, sum;
    mw::GrainRenderJob job{};
};

RenderedGrain renderWith(const mw::EngineKernels& k, const std::vector<float>& ringStorage, int ringLength,
                         const std::vector<float>& phase, const std::vector<float>& position, float drive,
                         float amplitude)
{
    GrainJobFixture grain(k, ringStorage.data(), ringLength, (int) phase.size(), drive, amplitude);
    grain.job.phase = phase.data();
    grain.job.position = position.data();
    k.renderGrain(grain.job);
    return RenderedGrain{grain.sum};
}
} // namespace

TEST(FastMath, ApproximationsStayWithinTheirBoundsOfTheLibrary)
{
    struct Case
    {
        const char* name;
        std::vector<float> inputs;
        std::function<void(const mw::EngineKernels&, const float*, float*, int)> fast;
        std::function<double(float)> exact;
        bool relative;
        double bound;
    };
    const std::vector<Case> cases{
        // The LFO's sine: within 1e-6 of the formula over a whole cycle.
        {"LFO sine", sweep(0.0f, 0.99999994f, 200001),
         [](const mw::EngineKernels& k, const float* x, float* y, int n) {
             k.lfoShape(mw::kShapeSine, x, 0.0f, nullptr, y, n);
         },
         [](float f) { return (double) std::sin(f * 6.2831855f); }, false, 1e-6},
        // The centre's octaves: relative, over twice the LFO's range.
        {"exp2", sweep(-4.0f, 4.0f, 200001),
         [](const mw::EngineKernels& k, const float* x, float* y, int n) { k.exp2(x, y, n); },
         [](float x) { return (double) std::exp2(x); }, true, 3e-7},
        {"drive gain", sweep(0.0101f, 1.0f, 100001),
         [](const mw::EngineKernels& k, const float* x, float* y, int n) {
             std::vector<float> fold((size_t) n);
             k.driveGains(x, n, y, fold.data());
         },
         [](float d) { return (double) ((std::exp(5.0f * d) - 1.0f) * 8.0f + 1.0f); }, true, 1e-6},
        {"soft limit", sweep(-40.0f, 40.0f, 200001),
         [](const mw::EngineKernels& k, const float* x, float* y, int n) {
             std::copy_n(x, n, y);
             k.softLimit(y, n);
         },
         [](float x) { return (double) mw::softLimit(x); }, false, 2e-7},
    };

    for (const auto* table : runnableKernelTables())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(table->name) + ", " + c.name);
            std::vector<float> out(c.inputs.size());
            c.fast(*table, c.inputs.data(), out.data(), (int) c.inputs.size());
            double worst = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
            {
                const double exact = c.exact(c.inputs[i]);
                worst =
                    std::max(worst, std::abs((double) out[i] - exact) / (c.relative ? std::abs(exact) : 1.0));
            }
            EXPECT_LT(worst, c.bound);
        }
    }
}

TEST(FastMath, EdgesAreExact)
{
    for (const auto* k : runnableKernelTables())
    {
        SCOPED_TRACE(k->name);
        // 2^0 is 1: an unmodulated centre stays where the knob is.
        float zero = 0.0f, one = 0.0f;
        k->exp2(&zero, &one, 1);
        EXPECT_EQ(one, 1.0f);

        // A mix of 0 passes the input untouched: cos exactly 1, sin and ducking exactly 0.
        float mix[2] = {0.0f, 0.3f}, dry[2], wet[2], duck[2];
        k->mixGains(mix, 2, dry, wet, duck);
        EXPECT_EQ(dry[0], 1.0f);
        EXPECT_EQ(wet[0], 0.0f);
        EXPECT_EQ(duck[0], 0.0f);
        EXPECT_NEAR(dry[1], std::cos(0.3f * 1.5707964f), 2e-7f);
        EXPECT_NEAR(wet[1], std::sin(0.3f * 1.5707964f), 2e-7f);

        // The drive switches at 0.01 and folds above 0.5.
        float drive[4] = {0.01f, 0.0100001f, 0.5f, 0.75f}, gain[4], fold[4];
        k->driveGains(drive, 4, gain, fold);
        EXPECT_EQ(gain[0], 0.0f);
        EXPECT_GT(gain[1], 1.0f);
        EXPECT_EQ(fold[2], 0.0f);
        EXPECT_EQ(fold[3], 0.25f);

        // The limiter leaves everything up to the knee as it is, bit for bit.
        std::vector<float> quiet = sweep(-0.7f, 0.7f, 1001), copy = quiet;
        k->softLimit(copy.data(), (int) copy.size());
        EXPECT_EQ(copy, quiet);
        float loud[3] = {1e30f, -1e30f, std::numeric_limits<float>::infinity()};
        k->softLimit(loud, 3);
        EXPECT_EQ(loud[0], 1.0f);
        EXPECT_EQ(loud[1], -1.0f);
        EXPECT_EQ(loud[2], 1.0f);
    }
}

TEST(FastMath, LfoShapesOtherThanTheSineAreTheFormulaExactly)
{
    // Cycle positions across the whole cycle, both branch points (0.5 belongs to the second
    // branch) and offsets that carry the position past 1, or outside [0, 2) altogether.
    std::vector<float> phase = sweep(0.0f, 0.99999994f, 4001), held(phase.size());
    phase.push_back(0.5f);
    phase.push_back(0.25f);
    held.resize(phase.size());
    for (size_t i = 0; i < held.size(); ++i)
        held[i] = std::sin((float) i) * 0.9f;
    for (const auto* k : runnableKernelTables())
    {
        for (int shape : {(int) mw::kShapeSawUp, (int) mw::kShapeSawDown, (int) mw::kShapeTri,
                          (int) mw::kShapeStep, (int) mw::kShapeRand, 6})
        {
            for (float offset : {0.0f, 0.25f, 0.75f, 1.0f, 2.5f, -0.25f})
            {
                SCOPED_TRACE(std::string(k->name) + " shape " + std::to_string(shape) + " offset " +
                             std::to_string(offset));
                std::vector<float> out(phase.size());
                k->lfoShape(shape, phase.data(), offset, held.data(), out.data(), (int) out.size());
                for (size_t i = 0; i < out.size(); ++i)
                {
                    const float x = phase[i] + offset;
                    ASSERT_EQ(out[i], mw::lfoShapeValue(shape, x - std::floor(x), held[i])) << phase[i];
                }
            }
        }
    }
}

TEST(FastMath, FilterCoefficientsAreTheFrameworksOnes)
{
    // The framework's state-variable filter, written out: tan in double precision, rounded.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> cutoffs(20.0f, 20000.0f), qs(0.5f, 100.0f);
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        const int n = 50000;
        std::vector<float> cutoff((size_t) n), q((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            cutoff[(size_t) i] = std::min(cutoffs(random), (float) (0.49 * rate));
            q[(size_t) i] = qs(random);
        }
        cutoff[0] = 20.0f;
        cutoff[1] = 0.49f * (float) rate;
        for (const auto* k : runnableKernelTables())
        {
            SCOPED_TRACE(std::string(k->name) + " at " + std::to_string(rate));
            std::vector<float> g((size_t) n), r2((size_t) n), h((size_t) n);
            k->filterCoefficients(cutoff.data(), q.data(), n, rate, g.data(), r2.data(), h.data());
            int differing = 0;
            for (int i = 0; i < n; ++i)
            {
                const auto gi = (float) std::tan(3.14159265358979323846 * (double) cutoff[(size_t) i] / rate);
                const auto ri = (float) (1.0 / (double) q[(size_t) i]);
                const auto hi = (float) (1.0 / (1.0 + (double) (ri * gi) + (double) (gi * gi)));
                ASSERT_EQ(r2[(size_t) i], ri);
                // Rounding a double that lies within a few parts in 1e16 of a tie can go either
                // way: such a coefficient may be one unit in the last place off.
                if (g[(size_t) i] != gi || h[(size_t) i] != hi)
                {
                    ++differing;
                    ASSERT_NEAR(g[(size_t) i], gi, std::abs(gi) * 1.2e-7f);
                }
            }
            EXPECT_LE(differing, 1);
        }
    }
}

TEST(FastMath, GrainRenderingAgainstThePlainExpressions)
{
    std::mt19937 random(9);
    const int ringLength = 960000;
    const auto ring = ringOf(random, ringLength, 0.5f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    struct Case
    {
        const char* name;
        float drive;
        float bound; // per sample, against the plain expressions
    };
    // Without drive only the window differs, by the rounding of a cosine; where the table fuses
    // multiply-adds, the interpolation's and the window's steps round once where the plain
    // expressions round twice, a few units in the last place more (kFusedNoDriveBound). Drive
    // multiplies that by its gain k before the tanh flattens it.
    const Case cases[] = {{"no drive", 0.0f, 2e-7f},
                          {"light drive", 0.2f, 2e-6f},
                          {"folding drive", 0.8f, 2e-4f},
                          {"full drive", 1.0f, 5e-4f}};
    for (const auto* k : runnableKernelTables())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(k->name) + ", " + c.name);
            for (int trial = 0; trial < 200; ++trial)
            {
                // Positions around both ends of the ring and beyond them, forwards and backwards,
                // at rate 1 (neighbouring taps) and others.
                const int n = 1 + (int) (unit(random) * 300.0f);
                const float starts[] = {-2.0f * ringLength + 10.0f, -5.0f, 3.0f, 959990.0f, 1.5e6f, 2.5e6f};
                const float start = starts[trial % 6] + (trial % 3 == 0 ? 0.0f : unit(random));
                const float step = trial % 4 == 0
                                       ? 1.0f
                                       : (unit(random) < 0.5f ? -1.0f : 1.0f) * (0.5f + 3.5f * unit(random));
                std::vector<float> phase((size_t) n), position((size_t) n);
                // Window phases stay within [0, 1), as a grain's do.
                const float phase0 = unit(random) * 0.5f, increment = unit(random) * 0.5f / (float) n;
                float p = start;
                for (int i = 0; i < n; ++i)
                {
                    phase[(size_t) i] = phase0 + increment * (float) i;
                    position[(size_t) i] = p;
                    p += step;
                }
                const float amplitude = -1.3f;
                const auto rendered = renderWith(*k, ring, ringLength, phase, position, c.drive, amplitude);
                for (int i = 0; i < n; ++i)
                {
                    const float plain = plainGrainSample(ring.data() + 1, ringLength, phase[(size_t) i],
                                                         position[(size_t) i], c.drive);
                    // Drive multiplies the undriven rounding, fused or not, by the same gain.
                    const float bound =
                        k->fusedMultiplyAdd ? c.bound * (kFusedNoDriveBound / 2e-7f) : c.bound;
                    ASSERT_NEAR(rendered.sum[(size_t) i], plain * amplitude, bound) << trial << "/" << i;
                }
            }
        }
    }
}

TEST(FastMath, EveryInstructionSetComputesTheSameValues)
{
    const auto all = runnableKernelTables();
    if (all.size() < 2)
        GTEST_SKIP() << "only the baseline runs on this processor";
    const auto& a = mw::baselineKernels();

    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int ringLength = 960000;
    const auto ring = ringOf(random, ringLength, 0.8f);

    for (int trial = 0; trial < 300; ++trial)
    {
        // Every length up to 40 (each way a run can end in a vector of 4, 8, 16 or twice that),
        // then random ones.
        const int n = trial < 40 ? 1 + trial : 1 + (int) (unit(random) * 512.0f);
        std::vector<float> x((size_t) n), y((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            x[(size_t) i] = unit(random);
            y[(size_t) i] = 0.5f + 99.5f * unit(random);
        }
        std::vector<float> phase((size_t) n), position((size_t) n), gatePhase((size_t) n),
            gateOffset((size_t) n), gateInput((size_t) n);
        // Anywhere, or close to either end of the ring, where the taps of a vector may not all be
        // read at once.
        const float starts[] = {unit(random) * 3e6f - 1e6f, (float) ringLength - 40.0f * unit(random),
                                20.0f * unit(random)};
        float pos = starts[trial % 3 == 0 ? 0 : trial % 5 % 3];
        const float step = trial % 3 == 0 ? 1.0f : (unit(random) - 0.5f) * 8.0f;
        for (int i = 0; i < n; ++i)
        {
            phase[(size_t) i] = x[(size_t) i];
            position[(size_t) i] = pos;
            pos += step;
            gatePhase[(size_t) i] = std::fmod(x[(size_t) i] * 7.0f, 1.0f);
            gateOffset[(size_t) i] = 0.5f * unit(random);
            gateInput[(size_t) i] = y[(size_t) i] - 50.0f;
        }
        std::vector<float> lfoValues((size_t) n);
        for (int i = 0; i < n; ++i)
            lfoValues[(size_t) i] = 2.0f * x[(size_t) i] - 1.0f;
        std::vector<float> cutoff((size_t) n);
        for (int i = 0; i < n; ++i)
            cutoff[(size_t) i] = 20.0f + 19980.0f * x[(size_t) i];
        const float drive = unit(random);
        const float gateAttack = trial % 5 == 0 ? 0.0f : 0.3f * unit(random);
        const float gateRelease = trial % 7 == 0 ? 0.0f : 0.3f * unit(random);

        // Everything each kernel writes, per table, in one list of named outputs. Each output
        // vector carries a sentinel past its end that no kernel may touch.
        const auto outputsOf = [&](const mw::EngineKernels& k) {
            std::vector<std::pair<std::string, std::vector<float>>> out;
            out.reserve(64); // the pointers add hands out stay valid
            const auto add = [&](const char* what) -> float* {
                out.emplace_back(what, std::vector<float>((size_t) n + 1, -7.0f));
                return out.back().second.data();
            };
            k.lfoShape(mw::kShapeSine, x.data(), 0.37f, nullptr, add("sine"), n);
            k.lfoShape(mw::kShapeTri, x.data(), 1.37f, nullptr, add("triangle"), n);
            k.exp2(y.data(), add("exp2"), n);
            {
                float* gain = add("drive");
                k.driveGains(x.data(), n, gain, add("fold"));
            }
            {
                float* dry = add("dry");
                float* wet = add("wet");
                k.mixGains(x.data(), n, dry, wet, add("duck"));
            }
            {
                float* g = add("g");
                float* r2 = add("r2");
                k.filterCoefficients(cutoff.data(), y.data(), n, 48000.0, g, r2, add("h"));
            }
            for (const auto apply : {mw::TargetSweepJob::Apply::offset, mw::TargetSweepJob::Apply::factor,
                                     mw::TargetSweepJob::Apply::sweep, mw::TargetSweepJob::Apply::times})
            {
                for (const bool fadeFirst : {false, true})
                {
                    const mw::TargetSweepJob sweepJob{lfoValues.data(),
                                                      x.data(),
                                                      add("target sweep"),
                                                      n,
                                                      0.9f,
                                                      50.0f,
                                                      fadeFirst,
                                                      apply,
                                                      0.4f,
                                                      0.1f,
                                                      0.6f};
                    k.targetSweep(sweepJob);
                }
            }
            float* limited = add("limit");
            for (int i = 0; i < n; ++i)
                limited[i] = (x[(size_t) i] - 0.5f) * 6.0f;
            k.softLimit(limited, n);
            float* gated = add("stutter gate");
            std::copy_n(gateInput.data(), n, gated);
            k.stutterGate(gated, gatePhase.data(), gateOffset.data(), n, 0.8f, gateAttack, gateRelease);

            // Four bands' filters side by side, some with coefficients per sample.
            std::array<std::array<float, 3 * 512>, 4> coefficients;
            mw::FilterBankJob job{};
            job.count = n;
            job.input[0] = x.data();
            job.input[1] = y.data();
            job.numBands = 1 + trial % 4;
            for (int band = 0; band < job.numBands; ++band)
            {
                auto& f = job.band[band];
                auto& c = coefficients[(size_t) band];
                for (int i = 0; i < 3 * n; ++i)
                    c[(size_t) i] = 0.05f + 0.3f * std::fmod((float) (i * (band + 3)) * 0.618f, 1.0f);
                f.g = c.data(), f.r2 = c.data() + n, f.h = c.data() + 2 * n;
                f.perSample = (band + trial) % 2 == 0;
                f.s1[0] = f.s2[1] = 0.1f * (float) band;
                f.output[0] = add("filter bank left");
                f.output[1] = add("filter bank right");
            }
            k.filterBank(job);
            std::vector<float> states;
            for (int band = 0; band < job.numBands; ++band)
                for (int ch = 0; ch < 2; ++ch)
                    states.insert(states.end(), {job.band[band].s1[ch], job.band[band].s2[ch]});
            states.push_back(-7.0f);
            out.emplace_back("filter states", states);

            auto grain = renderWith(k, ring, ringLength, phase, position, drive, 1.2f).sum;
            grain.push_back(-7.0f);
            out.emplace_back("grain", grain);
            return out;
        };

        // The outputs whose steps a table may fuse, and how far a fused table's may lie from the
        // baseline's: twice each approximation's bound against the library (both tables are within
        // it), relative where that bound is; the duck depth 0.8 p^2 with p = 2 x dry x wet, which
        // turns the gains' 2e-7 into 1.3e-6 at most; the grain's scaled by the drive's gain k,
        // which multiplies every rounding before the tanh flattens it. Every other output is the same bit
        // for bit on every table, and tables alike in fusing are the same in everything.
        const double k = drive > 0.01f ? (std::exp(5.0 * (double) drive) - 1.0) * 8.0 + 1.0 : 1.0;
        const std::map<std::string, std::pair<double, bool>> fusedBounds{
            {"sine", {2e-6, false}},
            {"exp2", {6e-7, true}},
            {"drive", {2e-6, true}},
            {"dry", {4e-7, false}},
            {"wet", {4e-7, false}},
            {"duck", {1.3e-6, false}},
            {"grain", {2.0 * (double) kFusedNoDriveBound * k, false}}};
        const auto compare = [&](const auto& expected, const auto& got, const mw::EngineKernels& b,
                                 bool alike) {
            ASSERT_EQ(got.size(), expected.size());
            for (size_t o = 0; o < got.size(); ++o)
            {
                const auto& [what, p] = expected[o];
                const auto& q = got[o].second;
                ASSERT_EQ(p.size(), q.size());
                ASSERT_EQ(q.back(), -7.0f) << b.name << " wrote past the end of " << what << " " << trial;
                const auto bound = fusedBounds.find(what);
                for (size_t i = 0; i < p.size(); ++i)
                {
                    if (alike || bound == fusedBounds.end())
                    {
                        ASSERT_TRUE(sameBits(p[i], q[i])) << b.name << " " << what << " " << trial << "/" << i
                                                          << ": " << p[i] << " " << q[i];
                        continue;
                    }
                    const auto [limit, relative] = bound->second;
                    const double scale = relative ? std::abs((double) p[i]) : 1.0;
                    ASSERT_LE(std::abs((double) q[i] - (double) p[i]), limit * scale)
                        << b.name << " " << what << " " << trial << "/" << i << ": " << p[i] << " " << q[i];
                }
            }
        };

        const auto expected = outputsOf(a);
        std::vector<std::pair<std::string, std::vector<float>>> firstFused;
        for (const auto* b : all)
        {
            if (b == &a)
                continue;
            SCOPED_TRACE(b->name);
            const auto got = outputsOf(*b);
            compare(expected, got, *b, b->fusedMultiplyAdd == a.fusedMultiplyAdd);
            if (b->fusedMultiplyAdd && !firstFused.empty())
                compare(firstFused, got, *b, true);
            else if (b->fusedMultiplyAdd)
                firstFused = got;
        }
    }
}

TEST(FastMath, KernelsReadAndWriteNothingPastTheirRuns)
{
    // Every run length that ends a vector of 4, 8, 16 or twice that in every way, each run ending
    // where an unreadable page begins.
    for (const auto* k : runnableKernelTables())
    {
        for (int n = 1; n <= 70; ++n)
        {
            SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n));
            const std::vector<float> x = sweep(0.01f, 0.99f, n + 1);
            GuardedFloats in(n, false), in2(n, false), out(n, false), out2(n, false), out3(n, false);
            ASSERT_TRUE(in.valid() && in2.valid() && out.valid() && out2.valid() && out3.valid());
            in.fill(x);
            in2.fill(x);
            k->lfoShape(mw::kShapeRand, in.data(), 0.25f, in2.data(), out.data(), n);
            EXPECT_EQ(out.data()[n - 1], x[(size_t) n - 1]);
            k->exp2(in.data(), out.data(), n);
            k->driveGains(in.data(), n, out.data(), out2.data());
            k->mixGains(in.data(), n, out.data(), out2.data(), out3.data());
            k->filterCoefficients(in.data(), in2.data(), n, 48000.0, out.data(), out2.data(), out3.data());
            out.fill(x);
            k->stutterGate(out.data(), in.data(), in2.data(), n, 0.5f, 0.1f, 0.1f);
            out.fill(sweep(-3.0f, 3.0f, n + 1));
            k->softLimit(out.data(), n);
            EXPECT_NEAR(out.data()[n - 1], mw::softLimit(-3.0f + 6.0f * (float) (n - 1) / (float) n), 2e-7f);
        }
    }
}

TEST(FastMath, GrainsReadNothingOutsideTheRing)
{
    // A grain reading up to the very ends of the ring, forwards and backwards, at rates that take
    // each way of reading its taps, with the ring's readable samples -1 .. length + 2 between two
    // unreadable pages.
    const int ringLength = 2000;
    std::mt19937 random(17);
    const auto values = ringOf(random, ringLength, 0.5f);
    for (bool guardBefore : {false, true})
    {
        GuardedFloats ring(ringLength + 4, guardBefore);
        ASSERT_TRUE(ring.valid());
        ring.fill(values);
        for (const auto* k : runnableKernelTables())
        {
            for (float rate : {1.0f, 0.6f, 1.37f, 1.9f, 3.5f})
            {
                for (int n : {1, 7, 16, 33, 64})
                {
                    SCOPED_TRACE(std::string(k->name) + " rate " + std::to_string(rate) + " length " +
                                 std::to_string(n));
                    // Forwards to the last sample, or backwards to the first.
                    const float step = guardBefore ? -rate : rate;
                    const float end = guardBefore ? 0.25f : (float) ringLength - 0.75f;
                    std::vector<float> phase = sweep(0.3f, 0.6f, n), position((size_t) n);
                    for (int i = 0; i < n; ++i)
                        position[(size_t) i] = end - step * (float) (n - 1 - i);
                    std::vector<float> copy(ringLength + 4);
                    std::copy_n(ring.data(), ringLength + 4, copy.begin());
                    const auto guarded = renderWith(*k, copy, ringLength, phase, position, 0.0f, 1.0f);
                    mw::GrainRenderJob job{};
                    std::vector<float> sum((size_t) n, 0.0f);
                    job.phase = phase.data();
                    job.position = position.data();
                    job.count = n;
                    job.insideRing = true;
                    job.amplitude = 1.0f;
                    job.ring = ring.data() + 1;
                    job.ringLength = ringLength;
                    job.sum = sum.data();
                    k->renderGrain(job);
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE(sameBits(sum[(size_t) i], guarded.sum[(size_t) i])) << i;
                }
            }
        }
    }
}

TEST(FastMath, KernelsAreChosenByNameWhereTheProcessorRunsThem)
{
    const auto& widest = mw::widestKernels();
    EXPECT_EQ(&widest, runnableKernelTables().back());
    EXPECT_EQ(&mw::chooseKernels("sse2"), &mw::baselineKernels());
    EXPECT_EQ(&mw::chooseKernels("SSE2"), &mw::baselineKernels());
    struct Case
    {
        const char* request;
        const mw::EngineKernels* table; // null: not on this processor
    };
    const Case cases[] = {{"avx2", mw::avx2Kernels()},
                          {"Avx2", mw::avx2Kernels()},
                          {"avx512", mw::avx512Kernels()},
                          {"AVX512", mw::avx512Kernels()}};
    for (const auto& c : cases)
        EXPECT_EQ(&mw::chooseKernels(c.request), c.table != nullptr ? c.table : &widest) << c.request;
    // No request, or none this build knows, gives the widest.
    for (const char* request : {(const char*) nullptr, "", "avx", "sse", "avx5120", "neon", "sse2 "})
        EXPECT_EQ(&mw::chooseKernels(request), &widest) << (request != nullptr ? request : "null");
    // The table names say which ran.
    EXPECT_STREQ(mw::baselineKernels().name, "SSE2");
    if (const auto* k = mw::avx2Kernels())
    {
        EXPECT_STREQ(k->name, "AVX2");
    }
    if (const auto* k = mw::avx512Kernels())
    {
        EXPECT_STREQ(k->name, "AVX-512");
    }
}

TEST(FastMath, StepRunsEqualTheSequentialAdditions)
{
    // Window phases (small steps from 0 towards 1), read positions (steps around 1 either way,
    // across zero and the ring), LFO phases, and arbitrary values of any sign and size, including
    // steps that fall exactly half way between two representable sums.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto halfWay = [](float x) {
        // A step of exactly half a unit in the last place of x's binade, plus whole units.
        int e = 0;
        std::frexp(x, &e);
        return std::ldexp(1.0f, e - 25) + std::ldexp(3.0f, e - 24);
    };

    struct Case
    {
        const char* name;
        std::function<std::pair<float, float>()> draw;
        int length;
    };
    const std::vector<Case> cases{
        {"window phase", [&] { return std::make_pair(0.0f, 1.0f / (16.0f + unit(random) * 100000.0f)); },
         20000},
        {"forward read",
         [&] {
             return std::make_pair(std::floor(unit(random) * 960000.0f),
                                   std::exp2((unit(random) - 0.5f) * 6.0f));
         },
         5000},
        {"backward read across zero",
         [&] {
             return std::make_pair(std::floor(unit(random) * 3000.0f),
                                   -std::exp2((unit(random) - 0.5f) * 6.0f));
         },
         5000},
        {"any",
         [&] {
             const float x = (unit(random) - 0.5f) * std::exp2(unit(random) * 40.0f - 20.0f);
             const float s = (unit(random) - 0.5f) * std::exp2(unit(random) * 40.0f - 20.0f);
             return std::make_pair(x, s);
         },
         3000},
        {"half way",
         [&] {
             const float x = 1.0f + unit(random) * 1000.0f;
             return std::make_pair(x, unit(random) < 0.5f ? halfWay(x) : -halfWay(x));
         },
         3000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 300; ++trial)
        {
            const auto [x, s] = c.draw();
            std::vector<float> fast((size_t) c.length);
            const float after = mw::fillSteps(x, s, fast.data(), c.length);
            float plain = x;
            for (int i = 0; i < c.length; ++i)
            {
                ASSERT_TRUE(sameBits(fast[(size_t) i], plain))
                    << trial << "/" << i << ": " << x << " + " << s;
                plain = plain + s;
            }
            ASSERT_TRUE(sameBits(after, plain));
            ASSERT_TRUE(sameBits(mw::skipSteps(x, s, c.length), plain));

            // The same sequence as runs, each value made as the grain kernel makes it.
            std::vector<mw::ValueRun> runs((size_t) c.length);
            int runCount = 0;
            ASSERT_TRUE(sameBits(mw::describeSteps(x, s, c.length, runs.data(), runCount), plain));
            int next = 0;
            for (int r = 0; r < runCount; ++r)
            {
                const auto& run = runs[(size_t) r];
                ASSERT_EQ(run.begin, next);
                ASSERT_GT(run.end, run.begin);
                for (int i = run.begin; i < run.end; ++i)
                    ASSERT_TRUE(sameBits(run.start + (float) (i - run.begin) * run.step, fast[(size_t) i]))
                        << trial << "/" << i << ": " << x << " + " << s;
                next = run.end;
            }
            ASSERT_EQ(next, c.length);
        }
    }
}

TEST(FastMath, GrainsFromRunsEqualGrainsFromArrays)
{
    // The kernel making phases and positions from their runs renders what it renders from the
    // arrays fillSteps writes: phases from 0 (many short runs at first), positions across the
    // ring's ends either way and steps half way between two sums (runs of one value), grains of
    // lengths that end anywhere within a vector.
    const int ringLength = 3000;
    std::mt19937 random(23);
    const auto ring = ringOf(random, ringLength, 0.7f);
    struct Case
    {
        const char* name;
        float position, step, phaseIncrement;
    };
    const std::vector<Case> cases{
        {"forwards at one", 1200.0f, 1.0f, 1.0f / 4800.0f},
        {"pitched up past the end", 2950.5f, 1.4983071f, 1.0f / 300.0f},
        {"backwards past the start", 40.25f, -0.7491535f, 1.0f / 37.0f},
        {"half way steps", 1500.0f, 1.0f + 1.0f / 16384.0f, 0.001f},
        {"mid grain", 700.0f, 0.5f, 0.0f},
    };
    for (const auto* k : runnableKernelTables())
    {
        for (const auto& c : cases)
        {
            for (int n : {1, 5, 16, 17, 31, 32, 33, 100, 512})
            {
                for (float drive : {0.0f, 0.3f, 0.9f})
                {
                    SCOPED_TRACE(std::string(k->name) + " " + c.name + " length " + std::to_string(n) +
                                 " drive " + std::to_string(drive));
                    // "mid grain" starts its phase well into the window.
                    const float increment = c.phaseIncrement > 0.0f ? c.phaseIncrement : 1.0f / 2000.0f;
                    const float phase0 = c.phaseIncrement > 0.0f ? 0.0f : 0.4f;
                    std::vector<float> phase((size_t) n), position((size_t) n);
                    mw::fillSteps(phase0, increment, phase.data(), n);
                    mw::fillSteps(c.position, c.step, position.data(), n);
                    const auto fromArrays = renderWith(*k, ring, ringLength, phase, position, drive, 0.6f);

                    std::vector<mw::ValueRun> phaseRuns((size_t) n), positionRuns((size_t) n);
                    int phaseRunCount = 0, positionRunCount = 0;
                    mw::describeSteps(phase0, increment, n, phaseRuns.data(), phaseRunCount);
                    mw::describeSteps(c.position, c.step, n, positionRuns.data(), positionRunCount);
                    GrainJobFixture grain(*k, ring.data(), ringLength, n, drive, 0.6f);
                    grain.job.phaseRuns = phaseRuns.data();
                    grain.job.positionRuns = positionRuns.data();
                    k->renderGrain(grain.job);
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE(sameBits(grain.sum[(size_t) i], fromArrays.sum[(size_t) i])) << i;
                }
            }
        }
    }
}

TEST(FastMath, GrainsReadingAheadOfTheWriteHeadHearTheRingAsItWas)
{
    // A grain that catches up with the write head must hear, at each sample, the ring samples the
    // block has written so far and what the others held before the block: faster than the input,
    // backwards into the written stretch, a tap ahead of the head, across the ring's end, from the
    // middle of the block.
    const int ringLength = 3000, blockLength = 128;
    std::mt19937 random(41);
    const auto before = ringOf(random, ringLength, 0.6f);
    std::uniform_real_distribution<float> dist(-0.6f, 0.6f);
    struct Case
    {
        const char* name;
        int writeStart, firstSample;
        float position, step;
    };
    const Case cases[] = {
        {"overtaking at twice the speed", 1000, 0, 960.25f, 2.0f},
        {"backwards into the block", 1000, 0, 1100.5f, -1.5f},
        {"its last tap a sample ahead of the head", 1000, 0, 999.5f, 1.0f},
        {"across the ring's end", ringLength - 30, 0, (float) ringLength - 40.75f, 1.7f},
        {"from the middle of the block", 1000, 50, 1030.0f, 1.9f},
    };
    for (const auto* k : runnableKernelTables())
    {
        for (const auto& c : cases)
        {
            for (float drive : {0.0f, 0.8f})
            {
                SCOPED_TRACE(std::string(k->name) + " " + c.name + " drive " + std::to_string(drive));
                // The block writes new input over the ring; overwritten keeps what it held.
                auto after = before;
                std::vector<float> overwritten((size_t) blockLength);
                for (int s = 0; s < blockLength; ++s)
                {
                    const size_t j = (size_t) ((c.writeStart + s) % ringLength);
                    overwritten[(size_t) s] = before[j + 1];
                    after[j + 1] = dist(random);
                }
                after[0] = after[(size_t) ringLength];
                for (int m = 0; m < 3; ++m)
                    after[(size_t) ringLength + 1 + (size_t) m] = after[1 + (size_t) m];

                const int n = blockLength - c.firstSample;
                std::vector<float> phase((size_t) n), position((size_t) n);
                float p = c.position;
                for (int i = 0; i < n; ++i)
                {
                    phase[(size_t) i] = 0.2f + 0.5f * (float) i / (float) n;
                    position[(size_t) i] = p;
                    p += c.step;
                }
                GrainJobFixture grain(*k, after.data(), ringLength, n, drive, 1.0f);
                grain.job.phase = phase.data();
                grain.job.position = position.data();
                grain.job.overwritten = overwritten.data();
                grain.job.writeStart = c.writeStart;
                grain.job.blockLength = blockLength;
                grain.job.firstSample = c.firstSample;
                k->renderGrain(grain.job);
                const auto& sum = grain.sum;

                int heardBefore = 0;
                for (int i = 0; i < n; ++i)
                {
                    // The ring as it is at block sample firstSample + i.
                    const int sample = c.firstSample + i;
                    std::vector<float> now(after.begin() + 1, after.begin() + 1 + ringLength);
                    for (int s = sample + 1; s < blockLength; ++s)
                        now[(size_t) ((c.writeStart + s) % ringLength)] = overwritten[(size_t) s];
                    const float expected = plainGrainSample(now.data(), ringLength, phase[(size_t) i],
                                                            position[(size_t) i], drive);
                    const float fromAfter = plainGrainSample(after.data() + 1, ringLength, phase[(size_t) i],
                                                             position[(size_t) i], drive);
                    heardBefore += expected != fromAfter;
                    ASSERT_NEAR(sum[(size_t) i], expected,
                                drive > 0.0f ? 2e-4f : (k->fusedMultiplyAdd ? kFusedNoDriveBound : 2e-7f))
                        << i;
                }
                // Each case reads samples the block writes only later.
                EXPECT_GT(heardBefore, 0);
            }
        }
    }
}

TEST(FastMath, TargetSweepsAreThePlainFormulaBitForBit)
{
    // The per-sample effective values come from the sweep kernel, a block that holds still from
    // the plain formula: every target's row must give the same bits either way, at and beyond its
    // limits and for values that are not numbers.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int n = 203;
    std::vector<float> lfo((size_t) n), fade((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        lfo[(size_t) i] = 2.0f * unit(random) - 1.0f;
        fade[(size_t) i] = i % 17 == 0 ? 1.0f : unit(random);
    }
    lfo[5] = std::nanf("");
    lfo[6] = std::numeric_limits<float>::infinity();
    fade[7] = 0.0f;
    fade[8] = 1e-39f;
    for (const auto* k : runnableKernelTables())
    {
        for (const auto& row : mw::kModulationTargets)
        {
            if (row.effect == mw::ModulationEffect::cycle)
                continue; // the gate phase wraps in the LFO's own code
            for (const float depth : {1.0f, -0.37f, 0.5f})
            {
                for (const float value : {row.lowest, row.highest, 0.5f * (row.lowest + row.highest)})
                {
                    SCOPED_TRACE(std::string(k->name) + " " + row.key + " depth " + std::to_string(depth) +
                                 " value " + std::to_string(value));
                    using Apply = mw::TargetSweepJob::Apply;
                    const bool octaves = row.effect == mw::ModulationEffect::octaves;
                    const Apply apply =
                        octaves
                            ? Apply::sweep
                            : (row.effect == mw::ModulationEffect::offset ? Apply::offset : Apply::factor);
                    const float factor = mw::sweepDepth(row.sweep, depth);
                    std::vector<float> out((size_t) n);
                    mw::TargetSweepJob job{lfo.data(),
                                           fade.data(),
                                           out.data(),
                                           n,
                                           factor,
                                           row.sweep.scale,
                                           row.sweep.fadeBeforeScale,
                                           apply,
                                           value,
                                           row.lowest,
                                           row.highest};
                    k->targetSweep(job);
                    std::vector<float> powers((size_t) n);
                    if (octaves)
                    {
                        for (int i = 0; i < n; ++i)
                            ASSERT_TRUE(sameBits(out[(size_t) i], mw::sweepOf(row.sweep, lfo[(size_t) i],
                                                                              depth, fade[(size_t) i])))
                                << i;
                        k->exp2(out.data(), powers.data(), n);
                        job.from = powers.data();
                        job.apply = Apply::times;
                        k->targetSweep(job);
                    }
                    for (int i = 0; i < n; ++i)
                    {
                        const float sweep = mw::sweepOf(row.sweep, lfo[(size_t) i], depth, fade[(size_t) i]);
                        const float plain = mw::applySweep(row, value, octaves ? powers[(size_t) i] : sweep);
                        ASSERT_TRUE(sameBits(out[(size_t) i], plain))
                            << i << ": " << out[(size_t) i] << " " << plain;
                    }
                }
            }
        }
    }
}
