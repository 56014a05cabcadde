#include "engine/StutterGate.h"
#include "engine/EngineKernels.h"
#include "engine/EngineMath.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

using namespace mw;

namespace
{
// One sample through the engine's gate: the phase advanced as the engine advances it, the
// envelope applied by its kernel.
float processGateSample(GatePhase& gate, float sample, float cycleLength, float offset, float depth,
                        float attack, float release)
{
    float phase = 0.0f;
    advanceGate(gate, cycleLength, &phase, 1);
    engineKernels().stutterGate(&sample, &phase, &offset, 1, depth, attack, release);
    return sample;
}

// The gate's envelope at cycle position p, as a sample of 1 through a gate of full depth.
float gateEnvelope(float p, float attack, float release)
{
    float sample = 1.0f, offset = 0.0f;
    engineKernels().stutterGate(&sample, &p, &offset, 1, 1.0f, attack, release);
    return sample;
}
} // namespace

TEST(StutterGate, FullDepthWithoutRampsIsOpenForHalfTheCycleAndSilentForTheOther)
{
    GatePhase gate{48000.0, 0.0f};
    const float cycle = gateCycleLength(kDivisionBeats[2], 120.0, 48000.0); // "1/4" at 120 BPM
    EXPECT_FLOAT_EQ(cycle, 24000.0f);

    // The phase is advanced before the envelope is read; allow a sample of rounding at the
    // two edges of the half cycle.
    for (int n = 0; n < 48000; ++n)
    {
        const float y = processGateSample(gate, 1.0f, cycle, 0.0f, 1.0f, 0.0f, 0.0f);
        ASSERT_TRUE(y == 1.0f || y == 0.0f);
        const int m = (n + 1) % 24000;
        if (m > 2 && m < 11998)
        {
            EXPECT_EQ(y, 1.0f) << n;
        }
        else if (m > 12002 && m < 23998)
        {
            EXPECT_EQ(y, 0.0f) << n;
        }
    }
}

TEST(StutterGate, PhaseHalfSwapsTheOpenAndClosedHalves)
{
    GatePhase a{48000.0, 0.0f}, b{48000.0, 0.0f};
    const float cycle = 1000.0f;
    for (int n = 0; n < 3000; ++n)
    {
        const float straight = processGateSample(a, 1.0f, cycle, 0.0f, 1.0f, 0.0f, 0.0f);
        const float swapped = processGateSample(b, 1.0f, cycle, 0.5f, 1.0f, 0.0f, 0.0f);
        const int m = n % 500;
        if (m > 2 && m < 497) // away from the edges, where rounding may shift a sample
        {
            EXPECT_EQ(straight, 1.0f - swapped) << n;
        }
    }
}

TEST(StutterGate, EnvelopeRampsAndDepth)
{
    struct Case
    {
        float p, attack, release, expected;
    };
    const Case cases[] = {
        {0.025f, 0.05f, 0.05f, 0.5f}, {0.05f, 0.05f, 0.05f, 1.0f}, {0.3f, 0.05f, 0.05f, 1.0f},
        {0.525f, 0.05f, 0.05f, 0.5f}, {0.55f, 0.05f, 0.05f, 0.0f}, {0.9f, 0.05f, 0.05f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},     {0.5f, 0.0f, 0.0f, 0.0f},    {0.49f, 0.49f, 0.49f, 0.49f / 0.49f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(gateEnvelope(c.p, c.attack, c.release), c.expected, 1e-6f) << c.p;

    // Closed means 1 - depth.
    GatePhase gate{48000.0, 0.7f};
    EXPECT_FLOAT_EQ(processGateSample(gate, 2.0f, 1000.0f, 0.0f, 0.25f, 0.0f, 0.0f), 2.0f * 0.75f);
}

TEST(StutterGate, DepthBelowAThousandthIsOff)
{
    EXPECT_FALSE(gateIsActive(true, 0.000999f));
    EXPECT_TRUE(gateIsActive(true, 0.001f));
    EXPECT_FALSE(gateIsActive(false, 1.0f));
}

TEST(StutterGate, FractionalCyclesAreNotRounded)
{
    // "1/16T" at 120 BPM and 48 kHz: 0.1667 x 24000 = 4000.8 samples.
    const float cycle = gateCycleLength(kDivisionBeats[7], 120.0, 48000.0);
    EXPECT_NEAR(cycle, 4000.8f, 0.01f);

    // The phase accumulates 1 / C, not 1 / round(C).
    GatePhase gate{48000.0, 0.0f};
    processGateSample(gate, 1.0f, cycle, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(gate.phase, 1.0f / cycle);
    EXPECT_NE(gate.phase, 1.0f / 4001.0f);

    std::vector<int> closings;
    float previous = 1.0f;
    for (int n = 0; n < 41000; ++n)
    {
        const float y = processGateSample(gate, 1.0f, cycle, 0.0f, 1.0f, 0.0f, 0.0f);
        if (previous == 1.0f && y == 0.0f)
            closings.push_back(n);
        previous = y;
    }
    ASSERT_GE(closings.size(), 10u);
    for (size_t k = 1; k < closings.size(); ++k)
        EXPECT_NEAR(closings[k] - closings[k - 1], 4000.8, 1.5) << k;
}
