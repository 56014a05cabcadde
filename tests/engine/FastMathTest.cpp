// The approximations the grain voices use, against the library functions, and the two voice
// kernels (four and eight lanes) against each other.
#include "engine/SimdOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdint>
#include <random>

namespace sse2kernel
{
using V = mw::simd::Sse2;
#include "engine/GrainRenderKernel.inc"

float lane0(V::F x)
{
    return _mm_cvtss_f32(x);
}
} // namespace sse2kernel

#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/SimdOpsAvx2.h"
namespace avx2kernel
{
using V = mw::simd::Avx2;
#include "engine/GrainRenderKernel.inc"
} // namespace avx2kernel
#pragma GCC pop_options

using namespace sse2kernel;

TEST(FastMath, SineTanhAndExpStayWithinAMillionthOfTheLibrary)
{
    struct Case
    {
        const char* name;
        float from, to;
        std::function<float(float)> fast;
        std::function<double(double)> exact;
        bool relative;
    };
    const std::vector<Case> cases{
        {"sin", -14.0f, 14.0f, [](float x) { return lane0(sine(V::set(x))); }, [](double x) { return std::sin(x); }, false},
        {"tanh", -20.0f, 20.0f, [](float x) { return lane0(hyperbolicTangent(V::set(x))); },
         [](double x) { return std::tanh(x); }, false},
        {"exp", -30.0f, 30.0f, [](float x) { return lane0(exponential(V::set(x))); }, [](double x) { return std::exp(x); }, true},
    };
    for (const auto& c : cases)
    {
        double worst = 0.0;
        for (int i = 0; i <= 200000; ++i)
        {
            const float x = c.from + (c.to - c.from) * (float) i / 200000.0f;
            const double exact = c.exact((double) x);
            const double error = std::abs((double) c.fast(x) - exact) / (c.relative ? std::abs(exact) : 1.0);
            worst = std::max(worst, error);
        }
        EXPECT_LT(worst, 1e-6) << c.name;
    }
    // Saturation is exact, as in the library.
    EXPECT_EQ(lane0(hyperbolicTangent(V::set(16.0f))), 1.0f);
    EXPECT_EQ(lane0(hyperbolicTangent(V::set(-100.0f))), -1.0f);
    EXPECT_EQ(lane0(hyperbolicTangent(V::set(0.0001f))), 0.0001f);
}

TEST(FastMath, TheFastWindowStaysWithinTheBoundTheKernelReliesOn)
{
    // The kernel evaluates the plain expression wherever drive would magnify a difference
    // larger than this bound.
    double worst = 0.0;
    for (int i = 0; i <= 1000000; ++i)
    {
        const float phase = (float) i / 1000000.0f;
        const float plain = (1.0f - std::cos(6.2831855f * phase)) * 0.5f;
        const float fast = lane0(hannFast(V::set(phase)));
        worst = std::max(worst, (double) std::abs(fast - plain) - 5e-7 * (double) plain);
    }
    EXPECT_LE(worst, 1.3e-7);
}

TEST(FastMath, FourAndEightLaneKernelsComputeTheSameValues)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";

    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> ring(960000);
    for (auto& x : ring)
        x = unit(random) * 2.0f - 1.0f;

    for (int trial = 0; trial < 2000; ++trial)
    {
        alignas(32) float position[2][16], step[2][16], phase[2][16], increment[16], amplitude[16];
        alignas(32) std::int32_t mask[2][16];
        for (int v = 0; v < 16; ++v)
        {
            position[0][v] = position[1][v] = unit(random) * 2000000.0f - 500000.0f;
            step[0][v] = step[1][v] = (unit(random) < 0.5f ? -1.0f : 1.0f) * (0.5f + unit(random) * 1.5f);
            phase[0][v] = phase[1][v] = unit(random);
            increment[v] = unit(random) * 0.01f;
            amplitude[v] = unit(random) * 3.0f - 1.5f;
            mask[0][v] = mask[1][v] = unit(random) < 0.7f ? -1 : 0;
        }
        const float drive = unit(random);
        const float gain = (std::exp(5.0f * drive) - 1.0f) * 8.0f + 1.0f;
        const bool driven = drive > 0.01f, folded = drive > 0.5f;

        const sse2kernel::VoiceArrays a{position[0], step[0], phase[0], increment, amplitude, mask[0]};
        const avx2kernel::VoiceArrays b{position[1], step[1], phase[1], increment, amplitude, mask[1]};
        const auto ra = sse2kernel::renderVoices(a, ring.data(), 960000, driven, folded, gain, drive - 0.5f);
        const auto rb = avx2kernel::renderVoices(b, ring.data(), 960000, driven, folded, gain, drive - 0.5f);

        ASSERT_TRUE(ra.sum == rb.sum) << trial << ": " << ra.sum << " vs " << rb.sum;
        ASSERT_EQ(ra.ended, rb.ended);
        for (int v = 0; v < 16; ++v)
        {
            ASSERT_EQ(position[0][v], position[1][v]);
            ASSERT_EQ(phase[0][v], phase[1][v]);
            ASSERT_EQ(mask[0][v], mask[1][v]);
        }
    }
}
