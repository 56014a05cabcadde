/*
 * Tests the output stage's soft limiter and the dry/wet blend with ducking against hand-worked
 * values.
 */
#include "engine/OutputStage.h"
#include "engine/EngineMath.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

using namespace mw;

TEST(OutputStage, SoftLimiterValues)
{
    struct Case
    {
        float in, out;
    };
    // Values up to 0.7 pass unchanged. The expected top follows 0.7 + 0.3·tanh((x − 0.7)/0.3), and
    // at x = 2 this is 0.7 + 0.3·tanh(4.33) ≈ 0.9999, just under 1. An input of 1e30 gives 1.
    const float top = 0.7f + 0.3f * std::tanh(1.3f / 0.3f);
    for (const Case c : {Case{2.0f, top}, Case{-2.0f, -top}, Case{0.5f, 0.5f}, Case{0.7f, 0.7f},
                         Case{-0.7f, -0.7f}, Case{0.0f, 0.0f}, Case{1e30f, 1.0f}})
        EXPECT_FLOAT_EQ(softLimit(c.in), c.out) << c.in;
    EXPECT_NEAR(softLimit(2.0f), 0.9999f, 1e-4f);
    EXPECT_LT(softLimit(2.0f), 1.0f);
    // Continuous with slope 1 at the knee.
    EXPECT_NEAR(softLimit(0.7001f) - softLimit(0.7f), 0.0001f, 2e-6f);
}

TEST(OutputStage, BlendGainsAndDucking)
{
    const auto dryOnly = blendGainsForMix(0.0f);
    EXPECT_EQ(dryOnly.dry, 1.0f);
    EXPECT_EQ(dryOnly.wet, 0.0f);
    EXPECT_EQ(dryOnly.p, 0.0f);
    const auto wetOnly = blendGainsForMix(1.0f);
    EXPECT_LT(std::abs(wetOnly.dry), 1e-7f);
    EXPECT_EQ(wetOnly.wet, 1.0f);
    const auto half = blendGainsForMix(0.5f);
    EXPECT_NEAR(half.p, 1.0f, 1e-6f);

    // Up to 80 % ducking at mix 0.5 while the wet envelope is at 2/3 or more.
    EXPECT_NEAR(mw::duckedDryGain(half.p, 1.0f), 0.2f, 1e-6f);
    EXPECT_NEAR(mw::duckedDryGain(half.p, 2.0f / 3.0f), 0.2f, 1e-6f);
    EXPECT_NEAR(mw::duckedDryGain(half.p, 1.0f / 3.0f), 0.6f, 1e-6f);
    EXPECT_EQ(mw::duckedDryGain(half.p, 0.0f), 1.0f);
    EXPECT_EQ(mw::duckedDryGain(0.0f, 1.0f), 1.0f);
}
