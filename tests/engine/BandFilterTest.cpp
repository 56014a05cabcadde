/*
 * Pins two band helpers to fixed cases. `bandQualityForWidth` must give Q = 50 / width held within
 * 0.5 and 100, so width 10 gives 5 and widths 0.5 and 0.1 give 100. `maximumBandCentre` must give
 * 20000 Hz above 40 kHz and 0.49 of the rate at or below it, so 32000 gives 15680.
 */
#include "engine/BandFilter.h"
#include "engine/EngineMath.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

using namespace mw;

TEST(BandFilter, WidthToQualityFactor)
{
    struct Case
    {
        float width, q;
    };
    for (const Case c : {Case{100.0f, 0.5f}, Case{50.0f, 1.0f}, Case{10.0f, 5.0f}, Case{0.5f, 100.0f},
                         Case{0.1f, 100.0f}, Case{200.0f, 0.5f}})
        EXPECT_FLOAT_EQ(bandQualityForWidth(c.width), c.q) << c.width;
}

TEST(BandFilter, CentreStaysBelowHalfTheSampleRate)
{
    EXPECT_EQ(maximumBandCentre(48000.0), 20000.0f);
    EXPECT_EQ(maximumBandCentre(44100.0), 20000.0f);
    EXPECT_EQ(maximumBandCentre(40001.0), 20000.0f);
    EXPECT_FLOAT_EQ(maximumBandCentre(40000.0), 19600.0f);
    EXPECT_FLOAT_EQ(maximumBandCentre(32000.0), 15680.0f);
    EXPECT_FLOAT_EQ(maximumBandCentre(22050.0), 10804.5f);
}
