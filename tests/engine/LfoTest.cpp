/*
 * Tests the band LFO: the value each shape gives at a point of its cycle, how the rate is derived
 * and capped, how Rand holds its draws, that targets running together match each target run alone,
 * that a resting LFO passes parameter changes straight through, and how modulate maps LFO values
 * onto parameter ranges. OneTarget drives one target sample by sample through BandLfo::process.
 * The other tests build their own LfoStretch for longer runs. Every LFO here gets its seeds before
 * prepare, and tests that compare two LFOs seed both alike so that their draws agree.
 */
#include "engine/Lfo.h"
#include "core/Parameters.h"
#include "engine/EngineMath.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace mw;

namespace
{
// A band's LFO with one target running (the others at multiplier 0), one sample at a time.
struct OneTarget
{
    // Only the centre target runs, since every other target's multiplier is zeroed, so a value
    // read back comes from this one target's phase and offset.
    OneTarget(int shape, float multiplier, float offset)
    {
        settings.lfoOn = true;
        settings.lfoShape = shape;
        settings.lfoMult.fill(0.0f);
        settings.lfoMult[target] = multiplier;
        settings.lfoDepth[target] = 1.0f;
        settings.lfoPhase[target] = offset;
        // Fixed seeds, one per target, make every run draw the same values.
        PerTarget<juce::int64> seeds;
        for (size_t k = 0; k < seeds.size(); ++k)
            seeds[k] = (juce::int64)(k + 77);
        lfo.setSeeds(seeds);
        // prepare follows setSeeds, so the generators start from these seeds.
        lfo.prepare(true);
    }

    // The target's value after one more sample.
    float next(float rateHz, float sampleRate)
    {
        // A one-sample stretch needs only one on flag, and lfoOn points to it, so the LFO is on
        // for this sample.
        const bool on = true;
        LfoStretch stretch;
        stretch.settings = &settings;
        stretch.rateHz = rateHz;
        stretch.sampleRate = sampleRate;
        stretch.fadeCoeff = 0.1f;
        stretch.lfoOn = &on;
        stretch.numSamples = 1;
        lfo.process(stretch, *out, engineKernels());
        // Only sample 0 of the target's row is written by a one-sample stretch.
        return out->values[target][0];
    }

    float phase() const { return lfo.getPhase(target); }

    // Only ctr runs, and next and phase read this row.
    static constexpr LfoTarget target = LfoTarget::ctr;
    BandSettings settings;
    BandLfo lfo;
    std::unique_ptr<ModulatedBlock> out = std::make_unique<ModulatedBlock>();
};
} // namespace

TEST(Lfo, ShapesAndTheirBranchAtHalfACycle)
{
    struct Case
    {
        int shape;
        float f, expected;
    };
    // lfoShapeValue takes the shape, the cycle position f and the held draw. Sine is sine of f
    // cycles, SawUp is 2f−1, and SawDown is 1−2f. Tri crosses 0 at 0.25 and 0.75 and peaks at 1 at
    // 0.5 with slope 4 (0.4999 gives 0.9996). Step flips from 1 to −1 at 0.5. Rand returns the
    // held draw (0.123), and an unknown shape number gives 0.
    const Case cases[] = {
        {kShapeSine, 0.25f, 1.0f},
        {kShapeSine, 0.0f, 0.0f},
        {kShapeSawUp, 0.0f, -1.0f},
        {kShapeSawUp, 0.75f, 0.5f},
        {kShapeSawDown, 0.25f, 0.5f},
        {kShapeTri, 0.25f, 0.0f},
        {kShapeTri, 0.5f, 1.0f},
        {kShapeTri, 0.4999f, 0.9996f},
        {kShapeTri, 0.75f, 0.0f},
        {kShapeStep, 0.4999f, 1.0f},
        {kShapeStep, 0.5f, -1.0f},
        {kShapeRand, 0.3f, 0.123f},
        {6, 0.3f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(lfoShapeValue(c.shape, c.f, 0.123f), c.expected, 1e-4f) << c.shape << " at " << c.f;
    // Exact equality at f = 0.5, so the sine branch must compute the same float expression as this
    // line, not merely a value within tolerance.
    EXPECT_EQ(lfoShapeValue(kShapeSine, 0.5f, 0.0f), std::sin(0.5f * 6.2831855f));
}

TEST(Lfo, MultiplierZeroSwitchesATargetOff)
{
    // At full depth, but stopped: no modulation, the phase stands still, nothing is drawn.
    OneTarget running(kShapeSine, 0.0f, 0.0f), untouched(kShapeSine, 0.0f, 0.0f);
    // The held draw is read before running so that the end of the test can show no draw happened.
    const float held = running.lfo.getHeldValue(OneTarget::target);
    for (int n = 0; n < 1000; ++n)
    {
        running.next(5.0f, 48000.0f);
        // With multiplier 0 the effective centre stays the band's own centre on all 1000 samples,
        // even at depth 1.
        ASSERT_EQ(running.out->effective[LfoTarget::ctr][0], running.settings.center);
    }
    EXPECT_EQ(running.phase(), 0.0f);
    EXPECT_EQ(running.lfo.getHeldValue(OneTarget::target), held);
    // The generators are where an LFO that never ran has them.
    running.lfo.prepare(true);
    untouched.lfo.prepare(true);
    EXPECT_EQ(running.lfo.getHeldValue(OneTarget::target), untouched.lfo.getHeldValue(OneTarget::target));
}

TEST(Lfo, RateIsCappedAt100Hz)
{
    BandSettings s;
    s.lfoOn = true;
    s.lfoSync = true;
    s.lfoDiv = 2; // "1/4"
    // Synced at division 2 and 120 bpm, one beat of 0.5 s gives 2 Hz.
    EXPECT_FLOAT_EQ(lfoRateHz(s, 120.0), 2.0f);

    OneTarget lfo(kShapeSawUp, 64.0f, 0.0f);
    // Multiplier 64 at 2 Hz asks for 128 Hz. The cap holds it to 100 Hz, so one sample at 48 kHz
    // advances the phase by 100/48000 ≈ 0.00208.
    lfo.next(2.0f, 48000.0f);
    EXPECT_FLOAT_EQ(lfo.phase(), 100.0f / 48000.0f);

    s.lfoOn = false;
    // lfoRateHz gives 0 when the LFO is off, and the free rate unchanged when it is unsynced.
    EXPECT_EQ(lfoRateHz(s, 120.0), 0.0f);
    s.lfoOn = true;
    s.lfoSync = false;
    s.lfoRate = 3.5f;
    EXPECT_EQ(lfoRateHz(s, 120.0), 3.5f);
}

TEST(Lfo, RandHoldsOneValuePerCycleAndChangesExactlyAtTheWrap)
{
    OneTarget lfo(kShapeRand, 1.0f, 0.37f);
    const float fs = 1000.0f, rate = 10.0f; // 100 samples per cycle
    // The first value is the reference that the first change is measured against.
    float value = lfo.next(rate, fs);
    int changes = 0;
    float lastPhase = lfo.phase();
    for (int n = 1; n < 1000; ++n)
    {
        const float next = lfo.next(rate, fs);
        // A phase smaller than the one before means it wrapped during this sample.
        const bool wrapped = lfo.phase() < lastPhase;
        EXPECT_EQ(next != value, wrapped) << n; // the offset does not move the change
        changes += wrapped ? 1 : 0;
        value = next;
        lastPhase = lfo.phase();
        EXPECT_GE(next, -1.0f);
        // Rand's draws lie in [−1, 1).
        EXPECT_LT(next, 1.0f);
    }
    // 1000 samples at 100 per cycle give about 10 wraps, and ±1 allows for where the first and
    // last wraps fall.
    EXPECT_NEAR(changes, 10, 1);
}

TEST(Lfo, TargetsRunningAlikeHaveTheValuesEachHasAlone)
{
    // Targets at one multiplier and phase offset run the same phases: each must still have, for
    // every shape, exactly the values and draws it has when it runs alone (Rand holds each
    // target's own draws). Two targets differ in multiplier or offset, and the stretches vary in
    // length, so that the phases wrap within and across them.
    constexpr float kRate = 13.0f, kSampleRate = 48000.0f;
    PerTarget<juce::int64> seeds;
    for (size_t k = 0; k < seeds.size(); ++k)
        seeds[k] = (juce::int64)(k + 5);
    // All targets run when only equals kEngineLfoTargets, otherwise only target only runs. Target
    // 4 gets multiplier 3 and target 7 offset 0.3, while the rest get 2 and 0.1. Depth and offsets
    // are the same whether a target runs alone or not, so the two kinds of run differ only in
    // which targets move.
    const auto configure = [&](BandSettings& s, int shape, size_t only) {
        s.lfoOn = true;
        s.lfoShape = shape;
        for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        {
            const bool runs = only == (size_t) kEngineLfoTargets || only == k;
            s.lfoMult[k] = runs ? (k == 4 ? 3.0f : 2.0f) : 0.0f;
            s.lfoPhase[k] = k == 7 ? 0.3f : 0.1f;
            s.lfoDepth[k] = 0.5f;
        }
    };
    // The LFO is on for the whole stretch. length must not exceed kEngineChunk, the number of on
    // flags.
    const auto run = [&](BandSettings& s, BandLfo& lfo, ModulatedBlock& out, int length) {
        std::array<bool, kEngineChunk> on;
        on.fill(true);
        LfoStretch stretch;
        stretch.settings = &s;
        stretch.rateHz = kRate;
        stretch.sampleRate = kSampleRate;
        stretch.fadeCoeff = 0.01f;
        stretch.lfoOn = on.data();
        stretch.numSamples = length;
        lfo.process(stretch, out, engineKernels());
    };

    for (const int shape : {kShapeSine, kShapeSawUp, kShapeSawDown, kShapeTri, kShapeStep, kShapeRand})
    {
        SCOPED_TRACE(shape);
        BandSettings together;
        configure(together, shape, (size_t) kEngineLfoTargets);
        BandLfo lfo;
        lfo.setSeeds(seeds);
        lfo.prepare(true);
        // One LFO per target, seeded like the shared one, running just that target, gives the
        // reference values.
        std::array<BandSettings, kEngineLfoTargets> aloneSettings;
        std::array<BandLfo, kEngineLfoTargets> alone;
        for (size_t k = 0; k < alone.size(); ++k)
        {
            configure(aloneSettings[k], shape, k);
            alone[k].setSeeds(seeds);
            alone[k].prepare(true);
        }
        auto out = std::make_unique<ModulatedBlock>(), single = std::make_unique<ModulatedBlock>();
        int moves = 0, differsByMultiplier = 0, differsByOffset = 0;
        // The lengths total 2886 samples. At 26 Hz (13 × 2) a cycle is about 1846 samples, so
        // multiplier-2 phases wrap once, inside the 300-sample stretch, and multiplier-3 phases
        // (about 1231 samples a cycle) wrap inside the 5th and 7th stretches. The 1- and 37-sample
        // stretches test boundaries close together.
        for (const int length : {512, 37, 500, 1, 512, 300, 512, 512})
        {
            run(together, lfo, *out, length);
            for (size_t k = 0; k < alone.size(); ++k)
            {
                run(aloneSettings[k], alone[k], *single, length);
                // valuesFilled must mark every target's row, since all of them run together.
                ASSERT_TRUE(out->valuesFilled[k]) << k;
                for (int i = 0; i < length; ++i)
                {
                    // Values must match bit for bit, not within a tolerance.
                    ASSERT_EQ(out->values[k][(size_t) i], single->values[k][(size_t) i]) << k << " at " << i;
                }
                // Phase and held draw must match too, so the next stretch starts from the same
                // state.
                EXPECT_EQ(lfo.getPhase((LfoTarget) k), alone[k].getPhase((LfoTarget) k)) << k;
                EXPECT_EQ(lfo.getHeldValue((LfoTarget) k), alone[k].getHeldValue((LfoTarget) k)) << k;
            }
            // Counts begin at i = 1 in each stretch. They compare target 0 with its previous
            // sample, with target 4 (other multiplier) and with target 7 (other offset).
            for (size_t i = 1; i < (size_t) length; ++i)
            {
                moves += out->values[0][i] != out->values[0][i - 1] ? 1 : 0;
                differsByMultiplier += out->values[0][i] != out->values[4][i] ? 1 : 0;
                differsByOffset += out->values[0][i] != out->values[7][i] ? 1 : 0;
            }
        }
        // The values really moved, and targets of another multiplier or offset went their own way.
        EXPECT_GT(moves, 0);
        EXPECT_GT(differsByMultiplier, 0);
        EXPECT_GT(differsByOffset, 0);
    }
}

TEST(Lfo, AnLfoAtRestFollowsEveryChangeOfWhatItsTargetsMove)
{
    // Off and faded out, an LFO's values are the band's own: whatever changes between two
    // stretches (a target's value, its depth, offset or multiplier, the shape, the grain size)
    // must show in the next stretch exactly as an LFO that never ran before gives it.
    PerTarget<juce::int64> seeds;
    for (size_t k = 0; k < seeds.size(); ++k)
        seeds[k] = (juce::int64)(k + 11);
    const auto run = [&](const BandSettings& s, float grainSizeMs, BandLfo& lfo, ModulatedBlock& out) {
        // Value-initialised, every flag is false, so the LFO is off for the whole stretch.
        std::array<bool, kEngineChunk> off{};
        LfoStretch stretch;
        stretch.settings = &s;
        stretch.rateHz = lfoRateHz(s, 120.0);
        stretch.grainSizeMs = grainSizeMs;
        stretch.sampleRate = 48000.0f;
        stretch.fadeCoeff = 0.01f;
        stretch.lfoOn = off.data();
        stretch.numSamples = 64;
        lfo.process(stretch, out, engineKernels());
    };

    struct Change
    {
        const char* what;
        std::function<void(BandSettings&, float&)> apply;
        bool movesAValue; // the effective values differ from the stretch before
    };
    // Changes apply one after another and stay in effect, so each step starts from the settings
    // the earlier steps left.
    const std::vector<Change> changes = {
        {"centre", [](BandSettings& s, float&) { s.center = 2500.0f; }, true},
        {"width", [](BandSettings& s, float&) { s.width = 20.0f; }, true},
        {"mix", [](BandSettings& s, float&) { s.mix = 0.7f; }, true},
        {"pitch", [](BandSettings& s, float&) { s.pitch = -5.0f; }, true},
        {"density", [](BandSettings& s, float&) { s.density = 40.0f; }, true},
        {"drive", [](BandSettings& s, float&) { s.drive = 0.3f; }, true},
        {"grain size", [](BandSettings&, float& size) { size = 150.0f; }, true},
        {"depth", [](BandSettings& s, float&) { s.lfoDepth[LfoTarget::mix] = -0.8f; }, false},
        {"offset", [](BandSettings& s, float&) { s.lfoPhase[LfoTarget::mix] = 0.25f; }, false},
        {"multiplier", [](BandSettings& s, float&) { s.lfoMult[LfoTarget::pit] = 0.0f; }, false},
        {"shape", [](BandSettings& s, float&) { s.lfoShape = kShapeRand; }, false},
        {"nothing", [](BandSettings&, float&) {}, false},
    };

    BandSettings settings;
    settings.lfoOn = false;
    float grainSizeMs = 80.0f;
    BandLfo lfo;
    lfo.setSeeds(seeds);
    lfo.prepare(false);
    auto out = std::make_unique<ModulatedBlock>(), fresh = std::make_unique<ModulatedBlock>();
    run(settings, grainSizeMs, lfo, *out);
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        // A copy of the previous stretch's effective values, used to tell whether this change
        // moved any of them.
        const auto before = out->effective;
        change.apply(settings, grainSizeMs);
        run(settings, grainSizeMs, lfo, *out);

        // A new LFO, seeded and prepared the same way and run once on the current settings, is the
        // reference the long-running one must equal.
        BandLfo first;
        first.setSeeds(seeds);
        first.prepare(false);
        run(settings, grainSizeMs, first, *fresh);
        ASSERT_TRUE(out->steady);
        bool moved = false;
        for (size_t k = 0; k < (size_t) kEngineLfoTargets; ++k)
        {
            // The first and last of the 64 samples are compared by their bits.
            EXPECT_EQ(bitsOf(out->effective[k][0]), bitsOf(fresh->effective[k][0])) << k;
            EXPECT_EQ(bitsOf(out->effective[k][63]), bitsOf(fresh->effective[k][63])) << k;
            moved = moved || out->effective[k][0] != before[k][0];
        }
        // While the LFO is off, depth, offset, multiplier, shape and no change leave the effective
        // values as they were. Every other change must move at least one of them.
        EXPECT_EQ(moved, change.movesAValue);
        // The phase never advances while the LFO is off.
        EXPECT_EQ(lfo.getPhase(LfoTarget::ctr), 0.0f);
    }
}

TEST(Lfo, PhaseOffsetShiftsTheOtherShapes)
{
    OneTarget lfo(kShapeSawUp, 1.0f, 0.25f);
    // 150 samples at 10 Hz and 1 kHz cover 1.5 cycles, so the offset phase wraps (at phase 0.75)
    // and so does the phase itself.
    for (int n = 0; n < 150; ++n)
    {
        const float shifted = lfo.next(10.0f, 1000.0f);
        // The phase read after the same call, plus the 0.25 offset, is wrapped to [0, 1). At phase
        // 0.8 that is 0.05, so SawUp gives −0.9.
        const float f = lfo.phase() + 0.25f - std::floor(lfo.phase() + 0.25f);
        EXPECT_FLOAT_EQ(shifted, 2.0f * f - 1.0f);
    }
}

TEST(Lfo, ModulationRangesAndLimits)
{
    using T = LfoTarget;
    BandSettings s;
    s.center = 1000.0f;
    s.width = 50.0f;
    s.mix = 0.5f;
    s.pitch = 0.0f;
    s.scatter = 0.5f;
    s.gatePhase = 0.25f;
    s.density = 30.0f;
    s.reverseProbability = 50.0f;
    s.drive = 0.5f;
    s.lfoDepth.fill(1.0f);

    PerTarget<float> up{}, down{}, none{};
    up.fill(1.0f);
    down.fill(-1.0f);

    // Arguments are the settings, the LFO value per target, a fade factor and the grain size in
    // ms. At value +1 and depth 1 every target reaches its top.
    const auto top = modulate(s, up, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(top[T::ctr], 4000.0f); // two octaves
    EXPECT_FLOAT_EQ(top[T::wid], 100.0f);
    EXPECT_FLOAT_EQ(top[T::mix], 1.0f);
    EXPECT_FLOAT_EQ(top[T::pit], 12.0f);
    EXPECT_FLOAT_EQ(top[T::sct], 1.0f);
    EXPECT_FLOAT_EQ(top[T::gph], 0.75f);
    // Size doubles, from 100 to 200 ms.
    EXPECT_FLOAT_EQ(top[T::siz], 200.0f);
    EXPECT_FLOAT_EQ(top[T::den], 60.0f);
    EXPECT_FLOAT_EQ(top[T::rev], 100.0f);
    EXPECT_FLOAT_EQ(top[T::drv], 1.0f);

    const auto bottom = modulate(s, down, 1.0f, 100.0f);
    // Two octaves down, 1000 Hz becomes 250 Hz.
    EXPECT_FLOAT_EQ(bottom[T::ctr], 250.0f);
    // Width, size and density land on low values that do not mirror their rise: 0.1, 1 and 0.5.
    EXPECT_FLOAT_EQ(bottom[T::wid], 0.1f);
    EXPECT_FLOAT_EQ(bottom[T::mix], 0.0f);
    EXPECT_FLOAT_EQ(bottom[T::gph], 0.75f); // -0.5 wraps
    EXPECT_FLOAT_EQ(bottom[T::siz], 1.0f);
    EXPECT_FLOAT_EQ(bottom[T::den], 0.5f);

    // Depth 0.5 on size is cubed: 0.875 to 1.125.
    s.lfoDepth[LfoTarget::siz] = 0.5f;
    EXPECT_FLOAT_EQ(modulate(s, up, 1.0f, 100.0f)[T::siz], 112.5f);
    EXPECT_FLOAT_EQ(modulate(s, down, 1.0f, 100.0f)[T::siz], 87.5f);

    // At depth 0 (or with the fade at 0) the parameters pass untouched.
    const auto still = modulate(s, up, 0.0f, 100.0f);
    EXPECT_EQ(still[T::ctr], 1000.0f);
    EXPECT_EQ(still[T::wid], 50.0f);
    const auto rest = modulate(s, none, 1.0f, 100.0f);
    EXPECT_EQ(rest[T::den], 30.0f);

    // Centres are held within 20 Hz to 20 kHz.
    s.center = 15000.0f;
    // 15000 Hz two octaves up is 60000 Hz, held to 20000. 30 Hz two octaves down is 7.5 Hz, held
    // to 20.
    EXPECT_EQ(modulate(s, up, 1.0f, 100.0f)[T::ctr], 20000.0f);
    s.center = 30.0f;
    EXPECT_EQ(modulate(s, down, 1.0f, 100.0f)[T::ctr], 20.0f);
}

TEST(Lfo, TargetRowsAgreeWithTheParameterModel)
{
    using T = LfoTarget;
    // Keys, labels and multiplier order as the plug-in's parameter list spells the depth, phase and
    // multiplier parameters' IDs and names.
    const auto expected = mw::testing::expectedBandTable();
    for (const auto& row : kModulationTargets)
    {
        SCOPED_TRACE(row.key);
        const int k = toIndex(row.target);
        // Depth and phase are indexed by target, but multipliers sit in their own order given by
        // multiplierPosition. The last two checks below make that mapping agree both ways.
        const auto& depth = expected[(size_t) BandParam::lfoDepth(k)];
        const auto& phase = expected[(size_t) BandParam::lfoPhase(k)];
        const auto& mult = expected[(size_t) BandParam::firstLfoMult + (size_t) row.multiplierPosition];
        EXPECT_EQ(depth.baseId, std::string("lfoD_") + row.key);
        EXPECT_EQ(depth.suffix, std::string("LFO Depth ") + row.label);
        EXPECT_EQ(phase.baseId, std::string("lfoP_") + row.key);
        EXPECT_EQ(mult.baseId, std::string("lfoM_") + row.key);
        EXPECT_EQ(mult.suffix, std::string("LFO Mult ") + row.label);
        EXPECT_EQ(kTargetsByMultiplierPosition[(size_t) row.multiplierPosition], row.target);
        EXPECT_EQ(BandParam::lfoMult(toIndex(row.target)), BandParam::firstLfoMult + row.multiplierPosition);
    }

    // The limits are the ranges of the parameters the targets move (the gate phase wraps instead).
    const struct
    {
        T target;
        const char* parameter;
    } moved[] = {{T::ctr, "bandCenter"},   {T::wid, "bandWidth"},    {T::mix, "grainMix"},
                 {T::pit, "grainPitch"},   {T::sct, "grainScatter"}, {T::siz, "grainSize"},
                 {T::den, "grainDensity"}, {T::rev, "grainRevProb"}, {T::drv, "grainDrive"}};
    const auto& table = bandParameterTable();
    for (const auto& m : moved)
    {
        SCOPED_TRACE(m.parameter);
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const BandParamRow& p) { return p.baseId == m.parameter; });
        ASSERT_NE(row, table.end());
        // Each moved target's lowest and highest must equal the parameter's minimum and maximum
        // exactly.
        EXPECT_EQ(kModulationTargets[m.target].lowest, row->minimum);
        EXPECT_EQ(kModulationTargets[m.target].highest, row->maximum);
    }
}

TEST(Lfo, SyncedGrainSizeIsHeldAt10Seconds)
{
    using T = LfoTarget;
    BandSettings s;
    s.grainSync = true;
    s.grainDiv = 0; // "1/1"
    // Division 0 at 20 bpm is four beats of 3 s, or 12000 ms.
    EXPECT_FLOAT_EQ(grainSizeForBlockMs(s, 20.0), 12000.0f);
    PerTarget<float> none{};
    // modulate holds the synced size to 10000 ms even with no modulation and fade 0.
    EXPECT_EQ(modulate(s, none, 0.0f, grainSizeForBlockMs(s, 20.0))[T::siz], 10000.0f);
    s.grainDiv = 2;
    // Division 2 at 120 bpm is one 500 ms beat.
    EXPECT_FLOAT_EQ(grainSizeForBlockMs(s, 120.0), 500.0f);
    s.grainSync = false;
    s.grainSizeMs = 80.0f;
    // Unsynced, grainSizeMs is returned as set.
    EXPECT_EQ(grainSizeForBlockMs(s, 120.0), 80.0f);
}
