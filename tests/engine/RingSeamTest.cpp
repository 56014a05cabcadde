// The grain engine against the plain reference where the capture ring's write head passes its
// end and starts again at 0: grains that read across that seam take their taps from the ring's
// mirrored ends, which the engine renews only when a stretch writes the samples they mirror.
#include "engine/EnginePairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using mw::testing::noiseSample;

// The length of the block that starts at sample `start`.
using Schedule = std::function<int(int start)>;

// Runs both engines past the seam by `beyond` samples; returns the largest difference of their
// outputs from a little before the seam on.
float largestDifferenceAcrossTheSeam(const Schedule& schedule, int beyond)
{
    mw::testing::GrainEnginePair engines(77);
    auto& optimised = engines.optimised;
    auto& reference = engines.reference;

    // Short grains, scattered far back, both directions, a fifth up and down: many of those that
    // start just after the write head wraps read across the seam.
    const mw::GrainSettings s{50.0f, 1.0f, 0.0f, 7.0f, 0.0f, 1.0f, 200.0f, 50.0f, false};
    const int total = mw::kCaptureLength + beyond;
    const int compareFrom = mw::kCaptureLength - 20000;
    std::uint32_t noise = 3;
    float worst = 0.0f;
    std::vector<float> input, output;
    for (int start = 0; start < total;)
    {
        const int length = std::min(schedule(start), total - start);
        input.resize((size_t) length);
        output.resize((size_t) length);
        for (auto& x : input)
            x = noiseSample(noise);
        const mw::GrainControls controls{
            &s.sizeMs, &s.scatter, &s.pitch, &s.drive, &s.mix, &s.density, &s.reverseProbability,
            s.spread,  s.freeze,   true};
        optimised.process(input.data(), output.data(), length, controls);
        for (int i = 0; i < length; ++i)
        {
            const float expected =
                reference.processSample(input[(size_t) i], s.sizeMs, s.scatter, s.pitch, s.spread, s.drive,
                                        s.mix, s.density, s.reverseProbability, s.freeze);
            if (start + i >= compareFrom)
                worst = std::max(worst, std::abs(output[(size_t) i] - expected));
        }
        start += length;
    }
    EXPECT_EQ(optimised.getWritePosition(), reference.getWritePosition());
    EXPECT_EQ(optimised.getGrainsStarted(), reference.getGrainsStarted());
    return worst;
}
} // namespace

TEST(RingSeam, GrainsReadingAcrossTheRingsEndHearWhatTheReferenceHears)
{
    constexpr int L = mw::kCaptureLength;
    const std::pair<const char*, Schedule> schedules[] = {
        // The ring is a whole number of these: a block ends exactly at its last sample.
        {"blocks of 512", [](int) { return 512; }},
        // A block that writes past the end and on from 0.
        {"blocks of 333", [](int) { return 333; }},
        // Single samples over the seam: the last sample alone, then the first three one by one.
        {"single samples at the seam",
         [](int start) { return start >= L - 600 && start < L + 600 ? 1 : 500; }},
    };
    for (const auto& [name, schedule] : schedules)
    {
        SCOPED_TRACE(name);
        EXPECT_LE(largestDifferenceAcrossTheSeam(schedule, 30000), 1e-5f);
    }
}
