// The kernels that stand for one of the engine's scalar formulas (the spawn clock's controls and
// next tick, the band filter's controls, the wet and master envelopes, the ducked blend, the gate
// phase's cycle sweep), on every instruction set this processor runs: bit for bit the formula,
// written as the reference writes it, over every run length that ends a vector in every way and
// over values that tell the operands of min and max apart (NaN, zeros of both signs,
// infinities); and nothing read or written past a run.
#include "engine/BandFilter.h"
#include "engine/EngineKernels.h"
#include "engine/GuardedFloats.h"
#include "engine/KernelTables.h"
#include "engine/ModulationTargets.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using mw::testing::GuardedFloats;

using mw::testing::runnableKernelTables;

// The same bits, or both NaN: a NaN the formula passes on and one an operation makes differ only
// in their payload, which no reader looks at.
bool same(float a, float b)
{
    // Bits are compared with memcmp because == would call 0.0f and -0.0f equal and would never
    // call a NaN equal to itself; so a kernel that gives +0 where the formula gives -0 fails here.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// n values from lo to hi at random, with the special values strewn among them: every one of
// them lands in every lane of a vector across the lengths the tests take.
std::vector<float> valuesOf(std::mt19937& random, int n, float lo, float hi, bool special)
{
    std::uniform_real_distribution<float> dist(lo, hi);
    // Seven entries, matched by the modulus below; lo and hi are here so the exact ends of the
    // range turn up often, not only by chance.
    const float specials[] = {kNaN, 0.0f, -0.0f, kInf, -kInf, lo, hi};
    std::vector<float> v((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = special && (random() % 5 == 0) ? specials[random() % 7] : dist(random);
    return v;
}

// Every length up to 70 (each way a run ends in a vector of 4, 8, 16 or twice that), then a
// whole stretch.
std::vector<int> lengths()
{
    std::vector<int> n;
    for (int i = 1; i <= 70; ++i)
        n.push_back(i);
    n.push_back(mw::kEngineChunk);
    return n;
}

// An ASSERT in a helper returns from the helper only: the first mismatch ends this comparison with
// its index and both values, and the test goes on to the next one.
void expectSame(const std::vector<float>& got, const std::vector<float>& formula, const std::string& what)
{
    ASSERT_EQ(got.size(), formula.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(same(got[i], formula[i]))
            << what << " at " << i << ": " << got[i] << " against " << formula[i];
}
} // namespace

TEST(FormulaKernels, GrainClockControlsAreTheFormulaBitForBit)
{
    // Each test has a fixed seed, so a failing length and kernel table show the same values on
    // every run.
    std::mt19937 random(3);
    const float fs = 48000.0f;
    for (const auto* k : runnableKernelTables())
    {
        for (const int n : lengths())
        {
            SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n));
            const auto size = valuesOf(random, n, 1.0f, 10000.0f, true);
            const auto density = valuesOf(random, n, 0.0f, 500.0f, true);
            std::vector<float> length((size_t) n), floor((size_t) n), spacing((size_t) n);
            k->grainClockControls(size.data(), density.data(), n, fs, length.data(), floor.data(),
                                  spacing.data());
            std::vector<float> plainLength((size_t) n), plainFloor((size_t) n), plainSpacing((size_t) n);
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                // Written in the reference's order, size/1000 then times fs; size*fs/1000 can
                // round differently. For example 10 gives 480, and 0.1 gives 4.8, raised to 16.
                // std::max(16, NaN) returns its first operand, because NaN < anything is false, so
                // a NaN size gives 16.
                plainLength[i] = std::max(16.0f, size[i] / 1000.0f * fs);
                // A sixteenth of the length, at least 8: a length of 480 gives 30, and 16 gives 8.
                plainFloor[i] = std::max(8.0f, plainLength[i] * 0.0625f);
                // Here the operands are the other way round: std::max(NaN, 0.1f) returns the NaN,
                // so a NaN density gives a NaN spacing. A density of 0 or -0 gives 0.1, and so a
                // spacing of 48000/0.1.
                plainSpacing[i] = fs / std::max(density[i], 0.1f);
            }
            expectSame(length, plainLength, "length");
            expectSame(floor, plainFloor, "floor");
            expectSame(spacing, plainSpacing, "spacing");
        }
    }
}

TEST(FormulaKernels, NextTickIsTheFirstSampleWhoseCountReachesTheInterval)
{
    std::mt19937 random(4);
    for (const auto* k : runnableKernelTables())
    {
        for (const int n : lengths())
        {
            for (int trial = 0; trial < 8; ++trial)
            {
                SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n) + " trial " +
                             std::to_string(trial));
                // Intervals around the counts the stretch reaches, so that ticks fall anywhere
                // (or nowhere); some spacings not a number, where the floor decides.
                const float since = (float) (random() % 40);
                // The search starts anywhere inside the run, from 0 to n-1.
                const int from = (int) (random() % (unsigned) n);
                // Floors reach up to since+n, so some of them are met within the run and some are
                // not.
                const auto floor = valuesOf(random, n, 8.0f, since + (float) n, false);
                // Special values only on odd trials, so even trials check the plain search with
                // finite spacings.
                const auto spacing = valuesOf(random, n, 0.0f, 2.0f * (since + (float) n), trial % 2 == 1);
                // From 0.5 to 1.49 in steps of 0.01.
                const float factor = 0.5f + (float) (random() % 100) / 100.0f;
                // n is the answer when no sample reaches its interval.
                int plain = n;
                for (int j = from; j < n; ++j)
                {
                    // The count at sample j is since plus the samples from `from` to j inclusive.
                    // For example, since 5, from 2, floor 8 and spacing*factor 4 give an interval
                    // of 8, first reached at j = 4. A NaN spacing loses to the floor, since the
                    // floor is max's first operand.
                    if (since + (float) (j - from + 1) >=
                        std::max(floor[(size_t) j], spacing[(size_t) j] * factor))
                    {
                        plain = j;
                        break;
                    }
                }
                EXPECT_EQ(k->nextTick(floor.data(), spacing.data(), factor, since, from, n), plain);
            }
        }
    }
}

TEST(FormulaKernels, FilterControlsAreTheFormulaBitForBit)
{
    std::mt19937 random(5);
    for (const auto* k : runnableKernelTables())
    {
        for (const int n : lengths())
        {
            SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n));
            // Not const: filterControls clamps the centres in place, and the array is then
            // compared with plainCentres.
            auto centres = valuesOf(random, n, 10.0f, 30000.0f, true);
            const auto widths = valuesOf(random, n, 0.0f, 120.0f, true);
            std::vector<float> plainCentres((size_t) n), plainResonance((size_t) n);
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                // std::min(NaN, 20000) returns its first operand, so a NaN centre passes through
                // unclamped; 30000 becomes 20000.
                plainCentres[i] = std::min(centres[i], 20000.0f);
                plainResonance[i] = mw::bandQualityForWidth(widths[i]);
            }
            std::vector<float> resonance((size_t) n);
            k->filterControls(centres.data(), widths.data(), n, 20000.0f, resonance.data());
            expectSame(centres, plainCentres, "centre");
            expectSame(resonance, plainResonance, "resonance");
        }
    }
}

TEST(FormulaKernels, EnvelopesFollowAsTheScalarFollowerDoes)
{
    std::mt19937 random(6);
    for (const auto* k : runnableKernelTables())
    {
        for (const int n : lengths())
        {
            // Every number of engines side by side, one vector's worth and two.
            for (int followers = 1; followers <= mw::EnvelopeJob::kMaxFollowers; ++followers)
            {
                SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n) + ", " +
                             std::to_string(followers) + " engines");
                std::vector<std::vector<float>> sums, followed;
                mw::EnvelopeJob job{};
                job.count = n;
                job.numFollowers = followers;
                for (int e = 0; e < followers; ++e)
                {
                    // Only engine 1 gets special values, so a NaN or infinity in one lane must not
                    // spread to the others.
                    sums.push_back(valuesOf(random, n, -2.0f, 2.0f, e == 1));
                    // One float more than the run, set to -7: the comparison then also proves that
                    // nothing was written at index n.
                    followed.emplace_back((size_t) n + 1, -7.0f);
                }
                for (int e = 0; e < followers; ++e)
                {
                    const float attack = 0.01f * (float) (e + 1), release = 0.001f * (float) (e + 1);
                    // Each engine starts at 0.1*e, with attack and release that grow with e, so a
                    // kernel that mixes up engines' lanes or state gives different numbers.
                    job.follower[e] = {sums[(size_t) e].data(), followed[(size_t) e].data(), 0.1f * (float) e,
                                       attack, release};
                }
                k->followEnvelopes(job);
                for (int e = 0; e < followers; ++e)
                {
                    float envelope = 0.1f * (float) e;
                    const float attack = 0.01f * (float) (e + 1), release = 0.001f * (float) (e + 1);
                    std::vector<float> plain((size_t) n + 1, -7.0f);
                    // Each sample's result is the state for the next, so the reference follows the
                    // samples strictly in order from the starting envelope.
                    for (size_t i = 0; i < (size_t) n; ++i)
                        plain[i] = envelope =
                            mw::followEnvelope(envelope, std::abs(sums[(size_t) e][i]), attack, release);
                    expectSame(followed[(size_t) e], plain, "engine " + std::to_string(e));
                    // The kernel must leave each engine's final envelope in its job, for the next
                    // run to carry on from.
                    EXPECT_TRUE(same(job.follower[e].envelope, envelope)) << e;
                }
            }
        }
    }
}

TEST(FormulaKernels, MasterEnvelopeFollowsTheLargerMagnitude)
{
    std::mt19937 random(7);
    for (const auto* k : runnableKernelTables())
    {
        for (const int n : lengths())
        {
            SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n));
            const auto left = valuesOf(random, n, -1.5f, 1.5f, true);
            const auto right = valuesOf(random, n, -1.5f, 1.5f, true);
            std::vector<float> followed((size_t) n + 1, -7.0f), plain((size_t) n + 1, -7.0f);
            // The start envelope 0.25, then attack and release; the return is the last envelope of
            // the run.
            const float last =
                k->masterEnvelope(left.data(), right.data(), n, 0.25f, 0.02f, 0.0005f, followed.data());
            float envelope = 0.25f;
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                // std::max keeps its first operand when the second is NaN: a NaN on the left
                // reaches the follower, one on the right is passed over. The kernel must pick the
                // same way.
                const float peak = std::max(std::abs(left[i]), std::abs(right[i]));
                plain[i] = envelope = mw::followEnvelope(envelope, peak, 0.02f, 0.0005f);
            }
            expectSame(followed, plain, "envelope");
            EXPECT_TRUE(same(last, envelope));
        }
    }
}

TEST(FormulaKernels, DuckedBlendIsTheFormulaOfBothBlends)
{
    std::mt19937 random(8);
    for (const auto* k : runnableKernelTables())
    {
        for (const int n : lengths())
        {
            for (const bool perSample : {false, true})
            {
                SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n) +
                             (perSample ? ", gains per sample" : ", steady gains"));
                const auto dry = valuesOf(random, n, -1.0f, 1.0f, true);
                const auto wet = valuesOf(random, n, -1.0f, 1.0f, true);
                const auto envelope = valuesOf(random, n, 0.0f, 1.2f, true);
                const auto dryGain = valuesOf(random, n, 0.0f, 1.0f, false);
                const auto wetGain = valuesOf(random, n, 0.0f, 1.0f, false);
                const auto duckDepth = valuesOf(random, n, 0.0f, 0.8f, false);
                // Each output has a -7 sentinel at index n that must survive.
                std::vector<float> out((size_t) n + 1, -7.0f), grain((size_t) n + 1, -7.0f),
                    master((size_t) n + 1, -7.0f);
                mw::DuckedBlendJob job{dry.data(),     wet.data(),     envelope.data(),  out.data(), n,
                                       dryGain.data(), wetGain.data(), duckDepth.data(), perSample};
                k->duckedBlend(job);
                // The grain engine's formula and the master stage's, as the reference writes them:
                // the same products, the dry gain on either side.
                for (size_t i = 0; i < (size_t) n; ++i)
                {
                    // With steady gains only the first entry of each gain array is read.
                    const size_t g = perSample ? i : 0;
                    const float gain = mw::duckedGainForDepth(duckDepth[g], envelope[i]);
                    grain[i] = gain * (dryGain[g] * dry[i]) + wetGain[g] * wet[i];
                    // Float multiplication commutes bit for bit, so these two agree with each
                    // other. Both keep dryGain*dry as one product, and the kernel must do the same
                    // to match either.
                    master[i] = (dryGain[g] * dry[i]) * gain + wetGain[g] * wet[i];
                }
                expectSame(out, grain, "grain blend");
                expectSame(out, master, "master blend");

                // In place, as the engine runs it.
                auto inPlace = dry;
                job.dry = inPlace.data();
                job.out = inPlace.data();
                k->duckedBlend(job);
                // The copy of dry has exactly n values and no sentinel, so the reference loses its
                // own.
                master.pop_back();
                expectSame(inPlace, master, "blend in place");
            }
        }
    }
}

TEST(FormulaKernels, CycleSweepsWrapAsTheGatePhaseFormulaDoes)
{
    // The modulation table's row for the gate phase: its sweep settings and its lowest and highest
    // values.
    constexpr const mw::ModulationTarget& row = mw::kModulationTargets[mw::LfoTarget::gph];
    std::mt19937 random(9);
    for (const auto* k : runnableKernelTables())
    {
        for (const int n : lengths())
        {
            // Depths and values that keep the moved position within [0, 3), where the kernel
            // subtracts, and ones far outside it, where it takes fmod.
            for (const float depth : {0.7f, -1.0f, 40.0f})
            {
                SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n) + " depth " +
                             std::to_string(depth));
                // Special values only with depth 40, where the position lands far outside [0, 3)
                // anyway.
                const auto lfo = valuesOf(random, n, -1.0f, 1.0f, depth > 1.0f);
                const auto fade = valuesOf(random, n, 0.0f, 1.0f, false);
                // A start value from 0 to 0.999 in steps of 0.000999.
                const float value = 0.999f * (float) (random() % 1000) / 1000.0f;
                std::vector<float> out((size_t) n + 1, -7.0f), plain((size_t) n + 1, -7.0f);
                const mw::TargetSweepJob job{lfo.data(),
                                             fade.data(),
                                             out.data(),
                                             n,
                                             mw::sweepDepth(row.sweep, depth),
                                             row.sweep.scale,
                                             row.sweep.fadeBeforeScale,
                                             mw::TargetSweepJob::Apply::cycle,
                                             value,
                                             row.lowest,
                                             row.highest};
                k->targetSweep(job);
                for (size_t i = 0; i < (size_t) n; ++i)
                    plain[i] = mw::applySweep(row, value, mw::sweepOf(row.sweep, lfo[i], depth, fade[i]));
                expectSame(out, plain, "cycle");
            }
        }
    }
}

TEST(FormulaKernels, ReadAndWriteNothingPastTheirRuns)
{
    for (const auto* k : runnableKernelTables())
    {
        for (int n = 1; n <= 70; ++n)
        {
            SCOPED_TRACE(std::string(k->name) + " length " + std::to_string(n));
            std::vector<float> x((size_t) n + 1);
            for (int i = 0; i <= n; ++i)
                x[(size_t) i] = 0.5f + (float) i;
            // Every run the kernels get below is one of these, n floats each; valid() is checked
            // before any kernel touches them.
            GuardedFloats a(n, false), b(n, false), c(n, false), far(n, false), out(n, false), out2(n, false),
                out3(n, false);
            ASSERT_TRUE(a.valid() && b.valid() && c.valid() && far.valid() && out.valid() && out2.valid() &&
                        out3.valid());
            a.fill(x);
            b.fill(x);
            c.fill(x);
            // Far above any count a run of at most kEngineChunk samples reaches.
            far.fill(std::vector<float>((size_t) n, 1e9f));
            k->grainClockControls(a.data(), b.data(), n, 48000.0f, out.data(), out2.data(), out3.data());
            // Intervals no count reaches: the search reads the whole run.
            EXPECT_EQ(k->nextTick(far.data(), b.data(), 1.0f, 0.0f, 0, n), n);
            // Now the floor is small but the spacing is huge, so again no tick, with each spacing
            // read.
            EXPECT_EQ(k->nextTick(a.data(), far.data(), 1.0f, 0.0f, 0, n), n);
            // Refilled because grainClockControls wrote into it, and filterControls clamps centres
            // in place.
            out.fill(x);
            k->filterControls(out.data(), a.data(), n, 20000.0f, out2.data());
            // The inputs are all at least 0.5, and the check asks only that the envelope rose from
            // zero.
            float envelope = k->masterEnvelope(a.data(), b.data(), n, 0.0f, 0.5f, 0.5f, out.data());
            EXPECT_GT(envelope, 0.0f);
            mw::EnvelopeJob envelopes{};
            envelopes.count = n;
            // Every follower slot gets the same inputs, but only five are run. The fifth writes to
            // its own buffer, so two guarded outputs are written.
            envelopes.numFollowers = 5;
            for (auto& f : envelopes.follower)
                f = {a.data(), out.data(), 0.0f, 0.5f, 0.5f};
            envelopes.follower[4].followed = out2.data();
            k->followEnvelopes(envelopes);
            for (const bool perSample : {false, true})
            {
                // The same three buffers serve as signals and as gains, in both gain modes.
                const mw::DuckedBlendJob blend{a.data(), b.data(), c.data(), out.data(), n,
                                               a.data(), b.data(), c.data(), perSample};
                k->duckedBlend(blend);
            }
            // A cycle sweep over a and b into out, with depth and scale 0.5 and a start value of
            // 0.25 between 0 and 1.
            const mw::TargetSweepJob cycle{a.data(), b.data(), out.data(), n,
                                           0.5f,     0.5f,     false,      mw::TargetSweepJob::Apply::cycle,
                                           0.25f,    0.0f,     1.0f};
            k->targetSweep(cycle);
        }
    }
}
