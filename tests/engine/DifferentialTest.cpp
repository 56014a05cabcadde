// The optimised engine against the plain reference engine kept in tests/reference, by the
// engine's contract with it (docs/engine.md, "The contract with the reference"), over 10 s per
// case: rule 1, decisions exact (GrainEngine); rule 2, values within their bounds stage by stage
// (GrainEngine, BandFilter, LfoValuesWithinAMillionthOfTheFormula, Gate); rule 3, the whole chain
// by what a listener hears (WholeChainSoundsLikeTheReference and the tests after it).
#include "core/PluginProcessor.h"
#include "engine/BandFilter.h"
#include "engine/EnginePairs.h"
#include "engine/GrainEngine.h"
#include "engine/Lfo.h"
#include "engine/ListeningComparison.h"
#include "engine/MultibandEngine.h"
#include "engine/StutterGate.h"
#include "reference/GrainEngine.h"
#include "reference/Lfo.h"
#include "reference/MultibandEngine.h"
#include "reference/StutterGate.h"
#include "support/DemoSignal.h"
#include "support/HeavySetting.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>

namespace
{
// Every differential run is at 48 kHz; `kTenSeconds` is ten seconds of it, the length of most
// cases.
constexpr double kRate = 48000.0;
constexpr int kTenSeconds = 480000;

// The lengths the optimised engine is fed in turn: whole host blocks, single samples and odd
// stretches, so that no result depends on where blocks begin.
constexpr int kBlockLengths[] = {512, 1, 100, 7, 480, 333, 64};

// The gain the tests allow drive to put on rounding errors. It is 1 at drive 0 and rises
// exponentially to about 1180 at drive 1, from (e^5 - 1) * 8 + 1.
float driveGain(float drive)
{
    return (std::exp(5.0f * drive) - 1.0f) * 8.0f + 1.0f;
}

// Rule 2 for the grain engine: drive magnifies rounding by up to its gain.
float grainTolerance(float largestDrive)
{
    // Drive up to 0.01 keeps the plain 1e-5 bound; above it the bound scales. For example, drive
    // 0.8 gives (e^4 - 1) * 8 + 1 ≈ 430, so a bound of about 4.3e-3.
    return largestDrive <= 0.01f ? 1e-5f : 1e-5f * driveGain(largestDrive);
}

using mw::testing::noiseSample;

// The same noise into both channels of two buffers, so the engine and the reference hear alike.
void fillWithSameNoise(juce::AudioBuffer<float>& a, juce::AudioBuffer<float>& b, std::uint32_t& noise)
{
    // Each draw is written to the same place in a and b. Channel 0 is filled before channel 1, so
    // the two channels carry successive stretches of the stream and differ. Both buffers need two
    // channels, and b needs at least a's length.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = noiseSample(noise);
            a.setSample(ch, i, x);
            b.setSample(ch, i, x);
        }
}

// Only channels 0 and 1 are compared, over a's length; the result is the largest absolute sample
// difference.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return largest;
}

// One block of the same noise through both multiband engines: their largest difference.
float processAlike(mw::testing::MultibandEnginePair& engines, const mw::EngineParameterSource& params,
                   juce::AudioBuffer<float>& a, juce::AudioBuffer<float>& b, std::uint32_t& noise)
{
    fillWithSameNoise(a, b, noise);
    // Denormals are flushed while both engines run, so both see the same floating-point mode. Each
    // engine writes to its own display sink.
    juce::ScopedNoDenormals noDenormals;
    engines.optimised.process(a, 120.0, params, engines.displayA);
    engines.reference.process(b, 120.0, params, engines.displayB);
    return largestDifference(a, b);
}

// A sinusoid between low and high with the given period in samples: n = 0 gives the midpoint, n =
// period / 4 gives high and n = 3 * period / 4 gives low.
float sweep(int n, float period, float low, float high)
{
    const float x = 0.5f + 0.5f * std::sin(6.2831853f * (float) n / period);
    return low + (high - low) * x;
}

// Describes the first tick at which the two clock logs differ, field by field with nine
// significant digits. If the shared prefix matches, it reports "none" for equal lengths or else
// the two lengths. Text beyond 300 characters is cut by `snprintf`.
std::string firstDifference(const std::vector<mw::GrainClockTick>& a,
                            const std::vector<mw::GrainClockTick>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        if (!(a[i] == b[i]))
        {
            char text[300];
            std::snprintf(text, sizeof text,
                          "tick %zu: sample %lld/%lld, slot %d/%d, factor %.9g/%.9g, start %.9g/%.9g, "
                          "amplitude %.9g/%.9g",
                          i, (long long) a[i].sample, (long long) b[i].sample, a[i].slot, b[i].slot,
                          (double) a[i].intervalFactor, (double) b[i].intervalFactor,
                          (double) a[i].startPosition, (double) b[i].startPosition, (double) a[i].amplitude,
                          (double) b[i].amplitude);
            return text;
        }
    }
    return a.size() == b.size()
               ? "none"
               : "one log is longer: " + std::to_string(a.size()) + " against " + std::to_string(b.size());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Rules 1 and 2 for the grain engine

TEST(Differential, GrainEngine)
{
    using Settings = mw::GrainSettings;
    // Builds `GrainSettings` in its field order: size in ms, scatter, pitch, spread, drive, mix,
    // density, reverse probability, freeze.
    const auto make = [](float size, float scatter, float pitch, float spread, float drive, float mix,
                         float density, float reverse, bool freeze) {
        return Settings{size, scatter, pitch, spread, drive, mix, density, reverse, freeze};
    };
    // Each case maps a sample index to the settings at that sample, so settings can move sample by
    // sample.
    const std::vector<std::pair<const char*, std::function<Settings(int)>>> cases{
        {"default", [&](int) { return make(80, 0, 0, 0, 0, 1, 12.5f, 0, false); }},
        {"heavy", [&](int) { return make(100, 0.5f, 0, 12, 0.8f, 1, 500, 50, false); }},
        {"full drive, octave up", [&](int) { return make(40, 1, 12, 0, 1, 1, 300, 0, false); }},
        {"moving",
         [&](int n) {
             // Every control sweeps at its own period. Freeze is on in every third 60000-sample
             // stretch (samples 60000 to 119999, 240000 to 299999, and so on). Spread stays at 3,
             // so stretches only ever need cutting where freeze changes.
             return make(sweep(n, 30000, 5, 400), sweep(n, 17000, 0, 1), sweep(n, 23000, -12, 12), 3,
                         sweep(n, 41000, 0, 1), sweep(n, 11000, 0, 1), sweep(n, 29000, 1, 500),
                         sweep(n, 37000, 0, 100), (n / 60000) % 3 == 1);
         }},
        {"long grains",
         [&](int n) { return make(n < 100000 ? 2000.0f : 120.0f, 0.2f, -5, 1, 0.3f, 0.7f, 400, 20, false); }},
        // Up to four times the speed: grains overtake the write head and read what the ring held
        // before the samples of the block being recorded.
        {"pitched far up", [&](int) { return make(30, 0.3f, 12, 12, 0, 1, 200, 0, false); }},
    };

    for (const auto& [name, settings] : cases)
    {
        SCOPED_TRACE(name);
        mw::testing::GrainEnginePair engines(1234);
        auto& optimised = engines.optimised;
        auto& reference = engines.reference;
        std::vector<mw::GrainClockTick> optimisedLog, referenceLog;
        // Both engines record their grain clock ticks into these logs; rule 1 compares them entry
        // by entry.
        optimised.setClockLog(&optimisedLog);
        reference.setClockLog(&referenceLog);

        std::uint32_t noise = 7;
        float worst = 0.0f, largestDrive = 0.0f;
        std::vector<float> input, output, expected;
        std::array<std::vector<float>, 7> controls;
        int block = 0;
        for (int start = 0; start < kTenSeconds;)
        {
            // A stretch shares one freeze switch and pitch spread.
            const Settings first = settings(start);
            // Stretch lengths cycle through `kBlockLengths` and are clipped at the end of the ten
            // seconds, so the first stretches are 512, 1 and 100 samples long.
            int length = std::min(kBlockLengths[block++ % 7], kTenSeconds - start);
            // A stretch is cut short where freeze changes, because `GrainControls` carries one
            // freeze switch and one spread for the whole call, taken from the stretch's first
            // sample.
            for (int i = 1; i < length; ++i)
            {
                if (settings(start + i).freeze != first.freeze)
                {
                    length = i;
                    break;
                }
            }

            input.resize((size_t) length);
            output.resize((size_t) length);
            expected.resize((size_t) length);
            for (auto& c : controls)
                c.resize((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                const auto s = settings(start + i);
                const auto k = (size_t) i;
                controls[0][k] = s.sizeMs, controls[1][k] = s.scatter, controls[2][k] = s.pitch;
                controls[3][k] = s.drive, controls[4][k] = s.mix, controls[5][k] = s.density;
                controls[6][k] = s.reverseProbability;
                largestDrive = std::max(largestDrive, s.drive);
                input[k] = noiseSample(noise);
                // The reference is driven one sample at a time with that sample's full settings,
                // including spread and freeze. The optimised engine then gets the whole stretch in
                // one call.
                expected[k] =
                    reference.processSample(input[k], s.sizeMs, s.scatter, s.pitch, s.spread, s.drive, s.mix,
                                            s.density, s.reverseProbability, s.freeze);
            }
            // Per-sample control arrays in the order filled above (size, scatter, pitch, drive,
            // mix, density, reverse probability), then the stretch's spread and freeze.
            const mw::GrainControls c{controls[0].data(), controls[1].data(), controls[2].data(),
                                      controls[3].data(), controls[4].data(), controls[5].data(),
                                      controls[6].data(), first.spread,       first.freeze};
            optimised.process(input.data(), output.data(), length, c);
            for (int i = 0; i < length; ++i)
                worst = std::max(worst, std::abs(output[(size_t) i] - expected[(size_t) i]));
            // Voice counts are compared after every stretch, so a divergence fails at the stretch
            // where it first shows.
            ASSERT_EQ(optimised.getNumActiveVoices(), reference.getNumActiveVoices())
                << "at sample " << start;
            start += length;
        }

        // Rule 1: the same grains, started on the same samples with the same draws.
        EXPECT_GT(referenceLog.size(), 100u);
        EXPECT_TRUE(optimisedLog == referenceLog)
            << "first difference: " << firstDifference(optimisedLog, referenceLog);
        // The random generators must end in the same state, and the grains started, write position
        // and active-grain average must match exactly.
        EXPECT_TRUE(optimised.getRandomGenerator() == reference.getRandomGenerator());
        EXPECT_EQ(optimised.getGrainsStarted(), reference.getGrainsStarted());
        EXPECT_EQ(optimised.getWritePosition(), reference.getWritePosition());
        EXPECT_EQ(optimised.getActiveGrainAverage(), reference.getActiveGrainAverage());
        // Active voices must agree exactly in read position and phase, not merely within a
        // tolerance.
        for (int v = 0; v < mw::kMaxGrains; ++v)
        {
            EXPECT_EQ(optimised.getVoice(v).active, reference.getVoice(v).active) << v;
            if (reference.getVoice(v).active)
            {
                EXPECT_EQ(optimised.getVoice(v).position, reference.getVoice(v).position) << v;
                EXPECT_EQ(optimised.getVoice(v).phase, reference.getVoice(v).phase) << v;
            }
        }

        // Rule 2: the output within what drive makes of rounding.
        EXPECT_LE(worst, grainTolerance(largestDrive));
        std::printf("[ %s ] %zu clock ticks, %lld grains, largest difference %.3g (allowed %.3g)\n", name,
                    referenceLog.size(), (long long) reference.getGrainsStarted(), (double) worst,
                    (double) grainTolerance(largestDrive));
    }
}

// ---------------------------------------------------------------------------------------------
// Rule 2 for the filter, the LFO and the gate

TEST(Differential, BandFilter)
{
    // Four bands side by side in the filter bank as the engine runs it, each against the
    // framework's filter: one whose centre and width move every sample, one standing still, one
    // alternating, one at the narrowest width, where the filter rings longest.
    constexpr int kBands = mw::FilterBankJob::kMaxBands;
    // Each band's optimised filter is paired with a `juce::dsp::StateVariableTPTFilter` in
    // bandpass mode. It is prepared for two channels, so left and right keep separate state.
    std::array<mw::BandPassFilter, kBands> optimised;
    std::array<juce::dsp::StateVariableTPTFilter<float>, kBands> reference;
    for (int b = 0; b < kBands; ++b)
    {
        optimised[(size_t) b].prepare(kRate);
        reference[(size_t) b].prepare({kRate, 512, 2});
        reference[(size_t) b].setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    }
    // Band 0 always moves, sweeping 20 Hz to 20 kHz with width 0.1 to 100. Band 2 moves in
    // even-numbered seconds and stands at 1320 Hz in odd ones. Band 1 stands at 880 Hz at width
    // 25. Band 3 stays at 3000 Hz at width 0.1, which is Q 100.
    const auto centreAndQ = [](int band, int n) {
        const bool moves = band == 0 || (band == 2 && (n / 48000) % 2 == 0);
        if (band == 3)
            return std::make_pair(3000.0f, mw::bandQualityForWidth(0.1f));
        return moves ? std::make_pair(sweep(n, 20000 + 3000 * band, 20, 20000),
                                      mw::bandQualityForWidth(sweep(n, 7000, 0.1f, 100)))
                     : std::make_pair(440.0f * (float) (band + 1), mw::bandQualityForWidth(25.0f));
    };

    std::uint32_t noise = 3;
    std::vector<float> left, right;
    // The coefficient scratch holds three values per sample for a stretch of up to `kEngineChunk`
    // samples, which is why stretch lengths are capped at `kEngineChunk` below.
    std::array<std::vector<float>, kBands> centres, qs, outLeft, outRight, coefficients;
    for (auto& c : coefficients)
        c.resize(3 * mw::kEngineChunk);
    float worst = 0.0f;
    int block = 0;
    for (int start = 0; start < kTenSeconds;)
    {
        const int length = std::min({kBlockLengths[block++ % 7], mw::kEngineChunk, kTenSeconds - start});
        left.resize((size_t) length), right.resize((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = noiseSample(noise);
            right[(size_t) i] = noiseSample(noise);
        }
        mw::FilterBankJob job{};
        job.count = length;
        job.input[0] = left.data();
        job.input[1] = right.data();
        job.numBands = kBands;
        for (int b = 0; b < kBands; ++b)
        {
            const auto bi = (size_t) b;
            centres[bi].resize((size_t) length), qs[bi].resize((size_t) length);
            outLeft[bi].resize((size_t) length), outRight[bi].resize((size_t) length);
            // `moving` becomes true if any sample's centre or Q differs from the stretch's first,
            // so `describe` is told whether the stretch stands still.
            bool moving = false;
            for (int i = 0; i < length; ++i)
            {
                std::tie(centres[bi][(size_t) i], qs[bi][(size_t) i]) = centreAndQ(b, start + i);
                moving =
                    moving || centres[bi][(size_t) i] != centres[bi][0] || qs[bi][(size_t) i] != qs[bi][0];
            }
            job.band[b].output[0] = outLeft[bi].data();
            job.band[b].output[1] = outRight[bi].data();
            // `describe` fills the band's part of the job from this stretch's centres and Qs,
            // writing into the band's coefficient scratch. It must run before `filterBank` for
            // every band.
            optimised[bi].describe(job.band[b], length, centres[bi].data(), qs[bi].data(), moving,
                                   coefficients[bi].data(), mw::engineKernels());
        }
        // One call runs every band over the shared left and right input. `takeStates` then brings
        // each band's end state back from the job before the next stretch's `describe`.
        mw::engineKernels().filterBank(job);
        for (int b = 0; b < kBands; ++b)
        {
            const auto bi = (size_t) b;
            optimised[bi].takeStates(job.band[b]);
            for (int i = 0; i < length; ++i)
            {
                // The reference takes the same centre and Q at each sample and processes left on
                // channel 0 and right on channel 1, matching the optimised outputs.
                reference[bi].setCutoffFrequency(centres[bi][(size_t) i]);
                reference[bi].setResonance(qs[bi][(size_t) i]);
                worst = std::max(worst, std::abs(outLeft[bi][(size_t) i] -
                                                 reference[bi].processSample(0, left[(size_t) i])));
                worst = std::max(worst, std::abs(outRight[bi][(size_t) i] -
                                                 reference[bi].processSample(1, right[(size_t) i])));
            }
        }
        start += length;
    }
    EXPECT_LE(worst, 1e-5f);
    std::printf("[ filter ] largest difference %.3g\n", (double) worst);
}

TEST(Differential, LfoValuesWithinAMillionthOfTheFormula)
{
    using T = mw::LfoTarget;
    struct Case
    {
        const char* name;
        int shape;
        float rate;
        // `zeroSomeDepths` zeroes the depth of every third target (k = 0, 3, 6, ...), and
        // `zeroSomeMultipliers` zeroes each target with k % 4 == 1, so targets that move nothing
        // are covered.
        bool zeroSomeDepths, zeroSomeMultipliers;
    };
    const Case cases[] = {
        {"sine", 0, 0.5f, false, false},    {"saw up, fast", 1, 19.0f, true, false},
        {"saw down", 2, 3.0f, false, true}, {"triangle", 3, 7.0f, true, true},
        {"step", 4, 2.0f, false, false},    {"rand", 5, 11.0f, true, false},
        {"stopped", 0, 0.0f, false, false}, {"fast sine at the cap", 0, 20.0f, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mw::BandSettings s;
        s.lfoShape = c.shape;
        s.center = 800.0f;
        s.width = 30.0f;
        s.mix = 0.4f;
        s.scatter = 0.3f;
        s.gatePhase = 0.9f;
        s.density = 40.0f;
        s.reverseProbability = 25.0f;
        s.drive = 0.45f;
        // Target k is seeded k + 1 both in the LFO and in the formula's own generator, so the
        // random shapes draw alike. `held[k]` starts as that generator's first draw mapped to [-1,
        // 1).
        mw::PerTarget<juce::int64> seeds{};
        for (int k = 0; k < mw::kEngineLfoTargets; ++k)
        {
            s.lfoDepth[(size_t) k] = c.zeroSomeDepths && k % 3 == 0 ? 0.0f : 0.1f * (float) (k + 1);
            s.lfoPhase[(size_t) k] = 0.07f * (float) k;
            s.lfoMult[(size_t) k] = c.zeroSomeMultipliers && k % 4 == 1 ? 0.0f : (float) (k % 8 + 1) * 0.75f;
            seeds[(size_t) k] = k + 1;
        }

        mw::BandLfo lfo;
        lfo.setSeeds(seeds);
        lfo.prepare(false);
        std::array<float, mw::kEngineLfoTargets> phases{}, held{};
        std::array<juce::Random, mw::kEngineLfoTargets> randoms;
        for (size_t k = 0; k < (size_t) mw::kEngineLfoTargets; ++k)
        {
            randoms[k].setSeed((juce::int64) k + 1);
            held[k] = 2.0f * randoms[k].nextFloat() - 1.0f;
        }

        // The fade's one-pole coefficient for a 6 ms time constant: 1 - exp(-1/288) ≈ 0.00347 per
        // sample at 48 kHz.
        const float coeff = 1.0f - std::exp(-1.0f / (48000.0f * 0.006f));
        float amount = 0.0f, worstValue = 0.0f, worstCentre = 0.0f;
        auto out = std::make_unique<mw::ModulatedBlock>();
        // 1000 stretches of 480 samples (10 ms each) make the ten seconds.
        for (int block = 0; block < kTenSeconds / 480; ++block)
        {
            // The LFO switches on and off every half second: the fade runs both ways.
            std::array<bool, 480> on;
            // The LFO is on for 50 stretches (half a second), then off for 50, alternating.
            on.fill((block / 50) % 2 == 0);
            mw::LfoStretch stretch;
            stretch.settings = &s;
            stretch.rateHz = c.rate;
            stretch.grainSizeMs = 80.0f;
            stretch.sampleRate = 48000.0f;
            stretch.fadeCoeff = coeff;
            stretch.lfoOn = on.data();
            stretch.numSamples = 480;
            lfo.process(stretch, *out, mw::engineKernels());
            for (int i = 0; i < 480; ++i)
            {
                const auto k = (size_t) i;
                // The test tracks the fade with the same float recurrence and requires an exactly
                // equal amount, so the engine must evaluate it in the same order of operations.
                amount += ((on[k] ? 1.0f : 0.0f) - amount) * coeff;
                ASSERT_EQ(out->amount[k], amount);

                mw::PerTarget<float> formula{}, used{};
                for (size_t t = 0; t < (size_t) mw::kEngineLfoTargets; ++t)
                {
                    formula[t] = mwref::advanceLfoTarget(phases[t], held[t], randoms[t], c.rate, s.lfoMult[t],
                                                         s.lfoPhase[t], s.lfoShape, 48000.0f);
                    // Targets whose values the LFO did not fill for this stretch take the
                    // formula's value. Only filled values are compared, and `modulate` still sees
                    // a full set.
                    used[t] = out->valuesFilled[t] ? out->values[t][k] : formula[t];
                    worstValue = std::max(worstValue, std::abs(used[t] - formula[t]));
                }

                // The modulated values are the formula's, of those values: exactly, but for the
                // centre's power of two.
                const auto m = mw::modulate(s, used, amount, 80.0f);
                const float centre = out->effective[T::ctr][k];
                // The centre is compared relatively, since its error scales with its size; every
                // other target must match `modulate` exactly.
                worstCentre = std::max(worstCentre, std::abs(centre - m[T::ctr]) / m[T::ctr]);
                for (const auto& row : mw::kModulationTargets)
                {
                    if (row.target != T::ctr)
                    {
                        ASSERT_EQ(out->effective[row.target][k], m[row.target]) << row.key;
                    }
                }
            }
        }
        EXPECT_LE(worstValue, 1e-6f);
        EXPECT_LE(worstCentre, 4e-7f);
        std::printf("[ LFO ] largest difference of a value %.3g, of a centre %.3g (relative)\n",
                    (double) worstValue, (double) worstCentre);
        for (size_t t = 0; t < (size_t) mw::kEngineLfoTargets; ++t)
        {
            // After ten seconds, each target's phase and held value must equal the formula's
            // exactly.
            EXPECT_EQ(lfo.getPhase((T) t), phases[t]) << t;
            EXPECT_EQ(lfo.getHeldValue((T) t), held[t]) << t;
        }
    }
}

TEST(Differential, Gate)
{
    struct Case
    {
        float depth, attack, release;
    };
    // Ramps, jumps (an attack or release of 0), the longest ramps, a shallow gate.
    for (const Case c : {Case{0.8f, 0.1f, 0.3f}, Case{1.0f, 0.0f, 0.0f}, Case{1.0f, 0.49f, 0.49f},
                         Case{0.3f, 0.0f, 0.2f}, Case{0.6f, 0.25f, 0.0f}})
    {
        SCOPED_TRACE(std::to_string(c.depth) + "/" + std::to_string(c.attack) + "/" +
                     std::to_string(c.release));
        // Both gates start at phase 0; `a` is advanced a stretch at a time, `b` one sample at a
        // time.
        mw::GatePhase a{kRate, 0.0f};
        mwref::GatePhase b{kRate, 0.0f};
        std::uint32_t noise = 11;
        std::vector<float> samples, offsets, phases;
        float worst = 0.0f;
        int block = 0;
        for (int start = 0; start < kTenSeconds;)
        {
            const int length = std::min(kBlockLengths[block++ % 7], kTenSeconds - start);
            // The cycle changes every 40000 samples, stepping through the eight entries of
            // `kDivisionBeats` at 97.0 and 48 kHz. A stretch uses the cycle of its first sample
            // for both gates.
            const float cycle =
                mw::gateCycleLength(mw::kDivisionBeats[(size_t) ((start / 40000) % 8)], 97.0, kRate);
            samples.resize((size_t) length), offsets.resize((size_t) length), phases.resize((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                // The phase offset sweeps from 0 to 0.999 with a 50000-sample period.
                offsets[(size_t) i] = sweep(start + i, 50000, 0.0f, 0.999f);
                samples[(size_t) i] = noiseSample(noise);
            }
            // The input is copied before `stutterGate` overwrites the samples in place, so the
            // reference gets the ungated input.
            const auto input = samples;
            // The optimised path runs in two steps: `advanceGate` writes the stretch's phases and
            // moves a's phase, then `stutterGate` gates the samples with those phases. The
            // reference does both per sample.
            mw::advanceGate(a, cycle, phases.data(), length);
            mw::engineKernels().stutterGate(samples.data(), phases.data(), offsets.data(), length, c.depth,
                                            c.attack, c.release);
            for (int i = 0; i < length; ++i)
                worst = std::max(
                    worst, std::abs(samples[(size_t) i] -
                                    mwref::processGateSample(b, input[(size_t) i], cycle, offsets[(size_t) i],
                                                             c.depth, c.attack, c.release)));
            start += length;
        }
        EXPECT_LE(worst, 1e-5f);
        // The gate phases must end exactly equal after ten seconds.
        EXPECT_EQ(a.phase, b.phase);
    }
}

// ---------------------------------------------------------------------------------------------
// Rule 3: the whole chain

namespace
{
// Renders of both engines: the sum and each band's output, and how many grains each band started.
struct ChainRenders
{
    // Each buffer holds ten seconds plus one block of slack; `difference` starts at 0 and only
    // grows.
    ChainRenders() : sum(2, kTenSeconds + 512), difference(0.0f)
    {
        for (auto& b : bands)
            b.setSize(2, kTenSeconds + 512);
    }

    juce::AudioBuffer<float> sum;
    std::array<juce::AudioBuffer<float>, mw::kEngineBands> bands;
    // Grains started per band, summed over both channels' grain engines by `countGrains`.
    std::array<std::int64_t, mw::kEngineBands> grains{};
    int length = 0;
    float difference; // largest difference from the other render, sample by sample
};

template <typename Engine>
void collectBlock(ChainRenders& r, const Engine& engine, const juce::AudioBuffer<float>& block,
                  int numSamples)
{
    // The bands and the sum are appended at the same offset `r.length`. `r.length` then takes the
    // sum's count as `appendBlock` leaves it, keeping all buffers in step.
    int used = r.length;
    for (int b = 0; b < mw::kEngineBands; ++b)
    {
        int bandUsed = r.length;
        mw::testing::appendBlock(r.bands[(size_t) b], bandUsed, engine.getBleedBuffer(b), numSamples);
    }
    mw::testing::appendBlock(r.sum, used, block, numSamples);
    r.length = used;
}

template <typename Engine>
void countGrains(ChainRenders& r, const Engine& engine)
{
    for (int b = 0; b < mw::kEngineBands; ++b)
        r.grains[(size_t) b] =
            engine.getGrainEngine(0, b).getGrainsStarted() + engine.getGrainEngine(1, b).getGrainsStarted();
}

// A copy of the first length samples of each channel, dropping the unused slack before the
// listening comparison.
juce::AudioBuffer<float> firstSamples(const juce::AudioBuffer<float>& b, int length)
{
    juce::AudioBuffer<float> out(b.getNumChannels(), length);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        out.copyFrom(ch, 0, b, ch, 0, length);
    return out;
}

// Rule 3, per band and in the sum, with the figures printed.
void expectSoundsAlike(const char* name, const ChainRenders& optimised, const ChainRenders& reference)
{
    // b = -1 compares the sums, then each b from 0 compares that band's output.
    for (int b = -1; b < mw::kEngineBands; ++b)
    {
        const auto& a = b < 0 ? optimised.sum : optimised.bands[(size_t) b];
        const auto& r = b < 0 ? reference.sum : reference.bands[(size_t) b];
        const auto figures = mw::testing::compareByEar(firstSamples(a, optimised.length),
                                                       firstSamples(r, reference.length), kRate);
        const std::string part = b < 0 ? "sum" : "band " + std::to_string(b);
        SCOPED_TRACE(part);
        // Each of the three listening figures must be within 0.5 dB.
        EXPECT_LE(figures.worstWindowDb, 0.5);
        EXPECT_LE(figures.worstOctaveDb, 0.5);
        EXPECT_LE(figures.peakDb, 0.5);

        std::string grains;
        if (b >= 0)
        {
            const auto g = optimised.grains[(size_t) b], gr = reference.grains[(size_t) b];
            // Grains started must match within 1% of the reference. A reference count of 0
            // requires 0, which also avoids dividing by zero.
            if (gr == 0)
            {
                EXPECT_EQ(g, 0);
            }
            else
            {
                EXPECT_LE(std::abs((double) (g - gr)) / (double) gr, 0.01);
            }
            grains = ", grains " + std::to_string(g) + " against " + std::to_string(gr);
        }
        std::printf("[ %s, %s ] %s%s\n", name, part.c_str(), figures.describe().c_str(), grains.c_str());
    }
}
} // namespace

TEST(Differential, WholeChainSoundsLikeTheReference)
{
    struct Case
    {
        const char* name;
        std::function<void(mw::FixedParameterSource&)> set;
        bool lfoHeld; // no LFO moves anything: rule 2 holds for the whole chain
        float largestDrive;
    };
    // "default" holds the LFO, so its sample-by-sample difference must also meet rule 2 at drive
    // 0. The other cases move LFOs and drive, so only the listening comparison applies to them.
    const std::vector<Case> cases{
        {"default", [](mw::FixedParameterSource&) {}, true, 0.0f},
        {"heavy without bleed",
         [](mw::FixedParameterSource& p) {
             for (auto& b : p.bands)
             {
                 b.density = 500;
                 b.grainSizeMs = 100;
                 b.pitchSpread = 12;
                 b.scatter = 0.5f;
                 b.drive = 0.8f;
                 b.reverseProbability = 50;
                 b.mix = 1;
                 b.lfoOn = true;
                 b.gateOn = true;
                 for (int k = 0; k < mw::kEngineLfoTargets; ++k)
                 {
                     b.lfoDepth[(size_t) k] = 1.0f;
                     b.lfoMult[(size_t) k] = (float) (k % 8 + 1);
                 }
             }
         },
         false, 1.0f},
        {"mixed bands",
         [](mw::FixedParameterSource& p) {
             p.bands[0].mix = 0.5f;
             p.bands[0].freeze = true;
             p.bands[1].lfoOn = true;
             p.bands[1].lfoShape = 5;
             p.bands[1].lfoDepth = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
             p.bands[2].gateOn = true;
             p.bands[2].gateDepth = 0.6f;
             p.bands[2].drive = 0.6f;
             p.bands[2].mix = 0.8f;
             p.bands[3].enabled = false;
             p.masterMix = 0.5f;
             p.limiterOn = false;
         },
         false, 0.6f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mw::FixedParameterSource params;
        c.set(params);
        mw::testing::MultibandEnginePair engines(params, 99, 512);
        auto& optimised = engines.optimised;
        auto& reference = engines.reference;

        auto a = std::make_unique<ChainRenders>(), b = std::make_unique<ChainRenders>();
        juce::AudioBuffer<float> blockA(2, 512), blockB(2, 512);
        std::uint32_t noise = 5;
        for (int block = 0; block < kTenSeconds / 512; ++block)
        {
            // Halfway through, the LFO of band 0 switches and band 1's mix changes.
            if (block == kTenSeconds / 1024)
            {
                // At block 468 (kTenSeconds / 1024, about 4.99 s in), band 0's LFO toggles and
                // band 1's mix drops to 0.3. Both engines read the shared params on every call, so
                // both see the change from that block on.
                params.bands[0].lfoOn = !params.bands[0].lfoOn;
                params.bands[1].mix = 0.3f;
            }
            // Only a's difference is kept. Both engines get the same noise through `processAlike`,
            // then each render collects its own engine's sum and band outputs.
            a->difference = std::max(a->difference, processAlike(engines, params, blockA, blockB, noise));
            collectBlock(*a, optimised, blockA, 512);
            collectBlock(*b, reference, blockB, 512);
        }
        countGrains(*a, optimised);
        countGrains(*b, reference);

        expectSoundsAlike(c.name, *a, *b);
        if (c.lfoHeld)
        {
            // Rule 2 is checked only where the LFO moves nothing, against the tolerance of the
            // case's largest drive.
            EXPECT_LE(a->difference, grainTolerance(c.largestDrive));
        }
        std::printf("[ %s ] largest difference sample by sample %.3g%s\n", c.name, (double) a->difference,
                    c.lfoHeld ? " (LFO held: rule 2)" : "");
    }
}

TEST(Differential, AnyHostBlockLengthWithTheBleedLoop)
{
    // Host blocks longer than the engine's stretch of kEngineChunk samples, single samples and
    // empty blocks, with every band bleeding into the next, the gate on and the LFO held:
    // decisions stay the reference's and rule 2 holds. (Not with drive in the loop as well: a
    // bleed loop through the drive's tanh is chaotic, so a difference of one rounding grows
    // without bound, between two runs of the reference as much as here.)
    mw::FixedParameterSource params;
    for (auto& b : params.bands)
    {
        b.bleed = 0.5f;
        b.mix = 0.7f;
        b.scatter = 0.4f;
        b.density = 60.0f;
        b.reverseProbability = 30.0f;
        b.pitchSpread = 5.0f;
    }
    params.bands[2].gateOn = true;
    params.bands[1].lfoOn = true; // on, but at depth 0 it moves nothing
    mw::testing::MultibandEnginePair engines(params, 7, 2048);
    auto& optimised = engines.optimised;
    auto& reference = engines.reference;

    // Lengths go up to the 2048 prepared in the pair: a full block, odd lengths, an empty block
    // and 2047. The nine add up to 7358 samples and are cycled until three seconds are done.
    const int lengths[] = {2048, 37, 0, 512, 1500, 1, 700, 513, 2047};
    std::uint32_t noise = 9;
    float worst = 0.0f;
    int block = 0;
    for (int done = 0; done < 3 * (int) kRate; ++block)
    {
        const int length = lengths[block % 9];
        // Buffers are made at each block's length, including zero; `processAlike` fills them with
        // the shared noise.
        juce::AudioBuffer<float> a(2, length), b(2, length);
        worst = std::max(worst, processAlike(engines, params, a, b, noise));
        for (int band = 0; band < mw::kEngineBands; ++band)
        {
            // After every block, the two engines must have started the same grains on channel 0,
            // kept bleed buffers of the same length and published the same display centres.
            ASSERT_EQ(optimised.getGrainEngine(0, band).getGrainsStarted(),
                      reference.getGrainEngine(0, band).getGrainsStarted());
            ASSERT_EQ(optimised.getBleedBuffer(band).getNumSamples(),
                      reference.getBleedBuffer(band).getNumSamples());
            ASSERT_EQ(engines.centresA[(size_t) band].load(), engines.centresB[(size_t) band].load());
        }
        done += length;
    }
    // With no drive, the bound is the plain 1e-5.
    EXPECT_LE(worst, grainTolerance(0.0f));
    std::printf("[ block lengths ] largest difference %.3g (allowed %.3g)\n", (double) worst,
                (double) grainTolerance(0.0f));
}

TEST(Differential, DemoAtTheHeavySettingSoundsLikeTheReference)
{
    // The renderer's built-in demo through the processor at the heavy setting (every LFO target
    // moving, Bleed on), against the reference engine fed the same parameters.
    mw::MottlewispAudioProcessor processor;
    // The processor takes the heavy setting through its parameters, and the reference reads the
    // same values through `processor.handles`, so both follow one set of values.
    for (const auto& [id, value] : mw::testing::heavySettingValues())
        mw::testing::setParameter(processor, id, value);
    // Both use seed 1 and are prepared at 48 kHz for 512-sample blocks.
    processor.setRandomSeed(1);
    processor.prepareToPlay(kRate, 512);

    mwref::MultibandEngine reference;
    std::array<std::atomic<float>, mw::kEngineBands> centres{}, widths{};
    const mw::BandDisplayValues display{centres, widths};
    reference.setRandomSeed(1);
    reference.prepare(kRate, 512, 2, processor.handles, display);

    const auto demo = mw::testing::makeDemoSignal(kRate, 10.0);
    auto a = std::make_unique<ChainRenders>(), b = std::make_unique<ChainRenders>();
    juce::AudioBuffer<float> blockA(2, 512), blockB(2, 512);
    juce::MidiBuffer midi;
    // Only whole 512-sample blocks of the demo are rendered; a shorter tail is dropped.
    for (int start = 0; start + 512 <= demo.getNumSamples(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            blockA.copyFrom(ch, 0, demo, ch, start, 512);
            blockB.copyFrom(ch, 0, demo, ch, start, 512);
        }
        processor.processBlock(blockA, midi);
        {
            juce::ScopedNoDenormals noDenormals;
            // The reference is handed its input already scaled by the `dryIn` gain, matching the
            // processor, which applies it ahead of its engine.
            blockB.applyGain(mw::decibelsToGain(processor.handles.dryIn->get()));
            reference.process(blockB, 120.0, processor.handles, display);
        }
        // The processor's engine supplies the band outputs and the processed block supplies the
        // sum.
        collectBlock(*a, processor.engine, blockA, 512);
        collectBlock(*b, reference, blockB, 512);
    }
    countGrains(*a, processor.engine);
    countGrains(*b, reference);
    expectSoundsAlike("demo, heavy", *a, *b);
}

TEST(Differential, AGateOffsetThatStopsMovingStaysWhereTheLfoLeftIt)
{
    // The gate's phase offset moved by the LFO (a saw, computed exactly), then held where the LFO
    // stops, then back at the parameter once the LFO is switched off and its fade has settled:
    // stretches where nothing moves keep the offset the whole stretch through, not only at its
    // first sample. Rule 2 throughout.
    mw::FixedParameterSource params;
    // Only band 1 plays. Its gate is on at offset 0.3, and its LFO, a saw at 3 Hz, moves the gate
    // phase alone at depth 0.7.
    for (auto& b : params.bands)
        b.enabled = false;
    auto& band = params.bands[1];
    band.enabled = true;
    band.gateOn = true;
    band.gatePhase = 0.3f;
    band.gateAttack = 0.1f;
    band.lfoOn = true;
    band.lfoShape = 1;
    band.lfoRate = 3.0f;
    band.lfoDepth[mw::LfoTarget::gph] = 0.7f;
    mw::testing::MultibandEnginePair engines(params, 3, 512);

    juce::AudioBuffer<float> a(2, 512), b(2, 512);
    std::uint32_t noise = 21;
    float worst = 0.0f;
    // Blocks 0 to 99 move the offset, blocks 100 to 149 hold it at rate 0 (from about 1.07 s), and
    // blocks 150 to 199 have the LFO off.
    for (int block = 0; block < 200; ++block)
    {
        // The LFO stops mid-cycle, then is switched off.
        if (block == 100)
            band.lfoRate = 0.0f;
        if (block == 150)
            band.lfoOn = false;
        worst = std::max(worst, processAlike(engines, params, a, b, noise));
    }
    // Rule 2 holds at the plain 1e-5 bound across all 200 blocks.
    EXPECT_LE(worst, 1e-5f);
    std::printf("[ gate offset held ] largest difference %.3g\n", (double) worst);
}
