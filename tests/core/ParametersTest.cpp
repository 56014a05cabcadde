/*
 * Pins down the parameter list the host sees. It holds 4 bands of 57 parameters in host order,
 * then 3 float globals, then the limiter switch, and the tests check each one's ID, name, type,
 * range, skew, default, choices and text. A fixture holds one fresh processor and hands out typed
 * references by host index or by ID. Each test reads or sets parameters through these and compares
 * them with the expected table from the support header or with literal values.
 */
#include "core/PluginProcessor.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace mw::testing;

namespace
{
class Parameters : public ::testing::Test
{
protected:
    mw::MottlewispAudioProcessor processor;
    // Declared after processor, so the processor is built before this reference to its list is
    // bound.
    const juce::Array<juce::AudioProcessorParameter*>& params = processor.getParameters();

    // References: a missing or mistyped parameter throws and fails the test.
    juce::RangedAudioParameter& at(int index)
    {
        return dynamic_cast<juce::RangedAudioParameter&>(*params[index]);
    }
    juce::RangedAudioParameter& byId(const juce::String& id)
    {
        auto* p = processor.parameters.getParameter(id);
        if (p == nullptr)
            throw std::invalid_argument(("no parameter " + id).toStdString());
        return *p;
    }
};

TEST_F(Parameters, EveryPerBandParameterMatchesTheTableInHostOrder)
{
    const auto table = expectedBandTable();
    // 57 per band times 4 bands makes 228 band parameters, and the 4 globals bring the host's
    // total to 232.
    ASSERT_EQ(table.size(), 57u);
    ASSERT_EQ(params.size(), 232);

    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < 57; ++i)
        {
            const auto& e = table[(size_t) i];
            // Band b's block starts at 57 × b, so band 2's entry i = 10 sits at 124.
            auto* p = &at(57 * b + i);
            SCOPED_TRACE(p->paramID.toStdString());

            EXPECT_EQ(p->paramID, juce::String(e.baseId + std::to_string(b)));
            // The long length limit keeps getName from shortening the band name plus suffix.
            EXPECT_EQ(p->getName(1000), juce::String(kExpectedBandNames[(size_t) b] + " " + e.suffix));
            EXPECT_EQ(p->getParameterIndex(), 57 * b + i);
            EXPECT_EQ(p->getVersionHint(), 0);
            EXPECT_TRUE(p->isAutomatable());
            EXPECT_FALSE(p->isMetaParameter());
            EXPECT_EQ(p->getLabel(), juce::String());

            const auto& range = p->getNormalisableRange();
            // Entry 0 is the band centre, whose default differs by band (1000 Hz for band 1), so
            // it comes from the per-band list instead of the table row.
            const float expectedDefault = (i == 0) ? kExpectedCentres[b] : e.defaultValue;
            EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), expectedDefault);

            switch (e.kind)
            {
                case Kind::Float:
                {
                    ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
                    EXPECT_FLOAT_EQ(range.start, e.minimum);
                    EXPECT_FLOAT_EQ(range.end, e.maximum);
                    EXPECT_FLOAT_EQ(range.interval, e.step);
                    // A positive centre means the range is skewed to put that centre at the
                    // midpoint. The skew follows from where the centre lies in the range: a centre
                    // a quarter of the way up gives log 0.5 / log 0.25 = 0.5.
                    if (e.centre > 0)
                    {
                        const float s =
                            std::log(0.5f) / std::log((e.centre - e.minimum) / (e.maximum - e.minimum));
                        EXPECT_FLOAT_EQ(range.skew, s);
                        EXPECT_NEAR(p->convertTo0to1(e.centre), 0.5f, 1e-6f);
                        // Reading back 0.5 snaps to the step, so the centre is met only to within
                        // about half a step.
                        EXPECT_NEAR(p->convertFrom0to1(0.5f), e.centre, e.step * 0.51f);
                    }
                    else
                    {
                        EXPECT_FLOAT_EQ(range.skew, e.skew);
                    }
                    EXPECT_FALSE(range.symmetricSkew);
                    break;
                }
                case Kind::Bool: EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr); break;
                case Kind::Choice:
                {
                    auto* c = dynamic_cast<juce::AudioParameterChoice*>(p);
                    ASSERT_NE(c, nullptr);
                    // Asserting the count first stops the loop below from indexing past a shorter
                    // choice list.
                    ASSERT_EQ(c->choices.size(), (int) e.choices.size());
                    for (size_t k = 0; k < e.choices.size(); ++k)
                        EXPECT_EQ(c->choices[(int) k], juce::String(e.choices[k]));
                    break;
                }
            }
        }
    }
}

TEST_F(Parameters, GlobalParametersComeLastInOrder)
{
    struct G
    {
        const char* id;
        const char* name;
        float minimum, maximum, step, def;
    };
    const G globals[] = {{"dryIn", "In", -48, 12, 0.1f, 0},
                         {"masterMix", "Mix", 0, 1, 0.01f, 1},
                         {"masterOut", "Out", -48, 12, 0.1f, 0}};
    for (int g = 0; g < 3; ++g)
    {
        // The globals start right after the 228 band parameters.
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(params[228 + g]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->paramID, globals[g].id);
        EXPECT_EQ(p->getName(100), globals[g].name);
        EXPECT_FLOAT_EQ(p->range.start, globals[g].minimum);
        EXPECT_FLOAT_EQ(p->range.end, globals[g].maximum);
        EXPECT_FLOAT_EQ(p->range.interval, globals[g].step);
        EXPECT_FLOAT_EQ(p->range.skew, 1.0f);
        // A fresh processor holds each default: masterMix 1, and both gains 0 dB.
        EXPECT_FLOAT_EQ(p->get(), globals[g].def);
    }
    // The last position, 231, is the limiter switch, which starts on.
    auto* limiter = dynamic_cast<juce::AudioParameterBool*>(params[231]);
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->paramID, "limiterOn");
    EXPECT_EQ(limiter->getName(100), "Limiter On");
    EXPECT_TRUE(limiter->get());
}

TEST_F(Parameters, LandmarkPositions)
{
    EXPECT_EQ(at(0).paramID, "bandCenter0");
    EXPECT_EQ(at(0).getName(100), "Low Center");
    // Index 56 is the last of band 0's 57 entries and 57 is the first of band 1, so these mark the
    // block boundary.
    EXPECT_EQ(at(56).paramID, "lfoM_drv0");
    EXPECT_EQ(at(56).getName(100), "Low LFO Mult Drive");
    EXPECT_EQ(at(57).paramID, "bandCenter1");
    EXPECT_EQ(at(57).getName(100), "LowMid Center");
    EXPECT_FLOAT_EQ(at(57).convertFrom0to1(at(57).getDefaultValue()), 1000.0f);
    EXPECT_EQ(at(231).paramID, "limiterOn");
    EXPECT_EQ(byId("lfoP_gph0").getName(100), "Low LFO Phase GatePhase");
    EXPECT_EQ(byId("lfoD_ctr3").getName(100), "High LFO Depth Center");
    EXPECT_FLOAT_EQ(byId("bandCenter3").convertFrom0to1(byId("bandCenter3").getDefaultValue()), 12000.0f);
}

TEST_F(Parameters, MaximaAndChoicesAtTheTopOfTheirRange)
{
    struct Case
    {
        const char* id;
        float expected;
    };
    for (const Case c :
         {Case{"gateAttack1", 0.49f}, Case{"gateRelease2", 0.49f}, Case{"feedbackAmt0", 0.9f},
          Case{"bandCenter3", 20000.0f}, Case{"lfoM_siz0", 64.0f}, Case{"grainDensity2", 500.0f}})
    {
        SCOPED_TRACE(c.id);
        auto* p = &byId(c.id);
        // Normalised 1.0 must read back as the range's top value.
        p->setValueNotifyingHost(1.0f);
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getValue()), c.expected);
        // Values beyond the range are held at its end.
        p->setValueNotifyingHost(p->convertTo0to1(c.expected * 2.0f));
        EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getValue()), c.expected);
    }

    auto& grainDiv = dynamic_cast<juce::AudioParameterChoice&>(byId("grainDiv0"));
    grainDiv.setValueNotifyingHost(1.0f);
    // Normalised 1.0 picks the last choice, so these check which label ends each list.
    EXPECT_EQ(grainDiv.getCurrentChoiceName(), "1/16T");
    auto& shape = dynamic_cast<juce::AudioParameterChoice&>(byId("lfoShape3"));
    shape.setValueNotifyingHost(1.0f);
    EXPECT_EQ(shape.getCurrentChoiceName(), "Rand");
}

// Text shows as many decimals as the step. dryIn steps by 0.1 and prints -6.0, masterMix steps by
// 0.01 and prints 1.00, while a centre prints none.
TEST_F(Parameters, HostTextFollowsTheStep)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"bandCenter0", 20000.0f, "20000"}, {"bandCenter0", 200.0f, "200"},    {"gateAttack0", 0.05f, "0.05"},
        {"bandWidth1", 50.0f, "50.0"},      {"grainDensity2", 12.5f, "12.50"}, {"lfoM_den3", 1.0f, "1.000"},
        {"dryIn", -6.0f, "-6.0"},           {"masterMix", 1.0f, "1.00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* p = &byId(c.id);
        // getText takes a normalised value, so each plain value is converted first.
        EXPECT_EQ(p->getText(p->convertTo0to1(c.value), 1024), c.text);
    }

    auto* enabled = &byId("bandEnabled0");
    EXPECT_EQ(enabled->getText(enabled->getDefaultValue(), 1024), "On");
    EXPECT_EQ(enabled->getText(0.0f, 1024), "Off");
    auto* div = &byId("gateDiv1");
    EXPECT_EQ(div->getText(div->getDefaultValue(), 1024), "1/4");

    // Typed text is read back in the parameter's own units or labels.
    EXPECT_NEAR(byId("bandCenter0").getValueForText("1000"), byId("bandCenter0").convertTo0to1(1000.0f),
                1e-6f);
    // A choice maps to index / (count - 1); 1/8T is index 5 and the last choice is index 7, so
    // 5/7.
    EXPECT_FLOAT_EQ(div->getValueForText("1/8T"), 5.0f / 7.0f);
}

TEST_F(Parameters, BoolIsOnFromHalfAndChoiceRoundsToNearest)
{
    auto& freeze = dynamic_cast<juce::AudioParameterBool&>(byId("grainFreeze0"));
    // A switch turns on at 0.5 and stays off just below it.
    freeze.setValueNotifyingHost(0.49f);
    EXPECT_FALSE(freeze.get());
    freeze.setValueNotifyingHost(0.5f);
    EXPECT_TRUE(freeze.get());

    auto& shape = dynamic_cast<juce::AudioParameterChoice&>(byId("lfoShape0"));
    // With six shapes the index is the value × 5, rounded, so 2.4 gives 2 and 2.6 gives 3.
    shape.setValueNotifyingHost(2.4f / 5.0f);
    EXPECT_EQ(shape.getIndex(), 2);
    shape.setValueNotifyingHost(2.6f / 5.0f);
    EXPECT_EQ(shape.getIndex(), 3);
}
} // namespace
