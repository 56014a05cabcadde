// The parameter model's rows: every position has its own, and the bands start where their
// parameters do.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

TEST(ParameterRows, EveryPositionHasARowWithAnIdOfItsOwn)
{
    std::set<juce::String> ids;
    const auto& bands = mw::bandParameterTable();
    ASSERT_EQ(bands.size(), (size_t) mw::kNumBandParams);
    for (int i = 0; i < mw::kNumBandParams; ++i)
    {
        const auto& row = bands[(size_t) i];
        EXPECT_TRUE(row.baseId.isNotEmpty()) << "band position " << i;
        EXPECT_TRUE(row.nameSuffix.isNotEmpty()) << "band position " << i;
        EXPECT_TRUE(ids.insert(row.baseId).second) << row.baseId;
    }
    const auto all = mw::allParameterIds();
    EXPECT_EQ(all.size(), mw::kNumParameters);
    EXPECT_EQ(std::set<juce::String>(all.begin(), all.end()).size(), (size_t) mw::kNumParameters);
}

// Before the engine first plays, the spectrum shows each band where its parameters start: the
// centres 200 Hz, 1 kHz, 5 kHz and 12 kHz and the width 50 %, as do the engine's fixed values.
TEST(ParameterRows, TheBandsAreShownWhereTheirParametersStart)
{
    const float centres[] = {200.0f, 1000.0f, 5000.0f, 12000.0f};
    mw::MottlewispAudioProcessor p;
    const mw::FixedParameterSource fixed;
    for (int b = 0; b < mw::kNumBands; ++b)
    {
        SCOPED_TRACE(b);
        const auto value = [&](const char* baseId) {
            auto& param = *p.parameters.getParameter(baseId + juce::String(b));
            return param.convertFrom0to1(param.getDefaultValue());
        };
        EXPECT_EQ(p.displayCenterHz[(size_t) b].load(), centres[b]);
        EXPECT_EQ(p.displayCenterHz[(size_t) b].load(), value("bandCenter"));
        EXPECT_EQ(p.displayWidthPercent[(size_t) b].load(), 50.0f);
        EXPECT_EQ(p.displayWidthPercent[(size_t) b].load(), value("bandWidth"));
        EXPECT_EQ(fixed.readCenter(b), centres[b]);
    }
}
