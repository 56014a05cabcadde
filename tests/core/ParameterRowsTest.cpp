// The parameter model's rows: every position has its own, each global parameter reaches its own
// setting, the master row shows each of its places once, and the bands start where their
// parameters do.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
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
    const auto& globals = mw::globalParameterTable();
    ASSERT_EQ(globals.size(), (size_t) mw::kNumGlobalParams);
    for (int g = 0; g < mw::kNumGlobalParams; ++g)
    {
        const auto& row = globals[(size_t) g];
        EXPECT_TRUE(row.id.isNotEmpty()) << "global position " << g;
        EXPECT_TRUE(row.name.isNotEmpty()) << "global position " << g;
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    }

    const auto all = mw::allParameterIds();
    EXPECT_EQ(all.size(), mw::kNumParameters);
    EXPECT_EQ(std::set<juce::String>(all.begin(), all.end()).size(), (size_t) mw::kNumParameters);
}

namespace
{
// Every global setting, written out apart from the parameter model: the parameter it comes from
// and how to read it from the settings.
struct GlobalSetting
{
    const char* id;
    std::function<float(const mw::GlobalSettings&)> read;
};

const GlobalSetting kGlobalSettings[] = {
    {"dryIn", [](const mw::GlobalSettings& s) { return s.inputGainDb; }},
    {"masterMix", [](const mw::GlobalSettings& s) { return s.mix; }},
    {"masterOut", [](const mw::GlobalSettings& s) { return s.outputGainDb; }},
    {"limiterOn", [](const mw::GlobalSettings& s) { return s.limiterOn ? 1.0f : 0.0f; }},
};
} // namespace

// Each global parameter lands in its own setting and in no other, and the processor and the
// engine read it there.
TEST(ParameterRows, EachGlobalParameterReachesItsOwnSetting)
{
    mw::MottlewispAudioProcessor p;
    ASSERT_EQ(std::size(kGlobalSettings), (size_t) mw::kNumGlobalParams);
    for (const auto& setting : kGlobalSettings)
    {
        SCOPED_TRACE(setting.id);
        const auto before = p.handles.readGlobals();
        auto& param = *p.parameters.getParameter(setting.id);
        const float normalised = param.getDefaultValue() > 0.5f ? 0.0f : 1.0f;
        param.setValueNotifyingHost(normalised);
        const auto read = p.handles.readGlobals();
        EXPECT_EQ(setting.read(read), param.convertFrom0to1(normalised));
        for (const auto& other : kGlobalSettings)
            if (&other != &setting)
            {
                EXPECT_EQ(other.read(read), other.read(before)) << "also moved " << other.id;
            }
        EXPECT_EQ(p.handles.readDryInDb(), read.inputGainDb);
        EXPECT_EQ(p.handles.readMasterMix(), read.mix);
        EXPECT_EQ(p.handles.readMasterOutDb(), read.outputGainDb);
        for (int b = 0; b < mw::kNumBands; ++b)
            EXPECT_EQ(p.handles.readBand(b).limiterOn, read.limiterOn) << b;
        param.setValueNotifyingHost(param.getDefaultValue());
    }
}

// Each place of the master row shows one global parameter, with a caption and a help text, and
// with a control that suits its type.
TEST(ParameterRows, EveryPlaceOfTheMasterRowShowsOneGlobalParameter)
{
    using Slot = mw::layout::MasterSlot;
    std::map<Slot, int> shown;
    for (const auto& row : mw::globalParameterTable())
    {
        SCOPED_TRACE(row.id.toStdString());
        if (row.master.control == mw::MasterControl::none)
            continue;
        ++shown[row.master.slot];
        EXPECT_NE(row.master.slot, Slot::count);
        EXPECT_TRUE(juce::String(row.master.caption).isNotEmpty());
        EXPECT_TRUE(row.help.isNotEmpty());
        EXPECT_EQ(row.type, row.master.control == mw::MasterControl::toggle ? mw::ParamType::Bool
                                                                            : mw::ParamType::Float);
    }
    for (int slot = 0; slot < (int) Slot::count; ++slot)
        EXPECT_EQ(shown[(Slot) slot], 1) << "slot " << slot;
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
