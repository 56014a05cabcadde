/*
 * Checks the text side of parameters. parseParameterValue turns typed text into a value in the
 * parameter's own units or labels, or into an error. nearestParameterId offers a close ID for a
 * mistyped one, or nothing. setParameterValue snaps a value onto a legal one. Each test builds a
 * processor only to reach its parameter tree.
 */
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

TEST(ParameterText, ValuesInEachParametersOwnTerms)
{
    mw::MottlewispAudioProcessor p;
    struct Case
    {
        const char* id;
        const char* text;
        std::optional<float> value;
    };
    // Text outside a range fails instead of being clamped, as 19 for a centre or -49 for dryIn,
    // whose floor is -48. Choices take a label in any case or a whole index, so 1.5 fails and 6 is
    // past the last of the six shapes.
    const Case cases[] = {
        {"bandCenter1", "2500", 2500.0f},
        {"bandCenter1", " 20000 ", 20000.0f},
        {"bandCenter1", "19", std::nullopt},
        {"bandCenter1", "2.5k", std::nullopt},
        {"dryIn", "-6.5", -6.5f},
        {"dryIn", "-49", std::nullopt},
        {"gateOn0", "on", 1.0f},
        {"gateOn0", "OFF", 0.0f},
        {"gateOn0", "1", 1.0f},
        {"gateOn0", "maybe", std::nullopt},
        {"lfoShape2", "Tri", 3.0f},
        {"lfoShape2", "rand", 5.0f},
        {"lfoShape2", "4", 4.0f},
        {"lfoShape2", "6", std::nullopt},
        {"lfoShape2", "1.5", std::nullopt},
        {"gateDiv3", "1/16T", 7.0f},
        {"gateDiv3", "1/32", std::nullopt},
        {"grainMix0", "nan", std::nullopt},
        {"grainMix0", "", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " = \"" + c.text + "\"");
        const auto parsed = mw::parseParameterValue(*p.parameters.getParameter(c.id), c.text);
        EXPECT_EQ(parsed.value, c.value);
        // An error message comes back exactly when no value does, so every failing case must also
        // explain itself.
        EXPECT_EQ(parsed.error.isEmpty(), c.value.has_value());
    }
}

TEST(ParameterText, NearestIdSuggestsOnlyCloseMatches)
{
    // Matching ignores case and allows a small misspelling, but an unrelated name yields an empty
    // string rather than the least distant ID.
    EXPECT_EQ(mw::nearestParameterId("grainSze0"), "grainSize0");
    EXPECT_EQ(mw::nearestParameterId("BANDCENTER2"), "bandCenter2");
    EXPECT_EQ(mw::nearestParameterId("lfoD_ctrl0"), "lfoD_ctr0");
    EXPECT_EQ(mw::nearestParameterId("masterMx"), "masterMix");
    EXPECT_EQ(mw::nearestParameterId("completelyDifferentThing"), juce::String());
}

TEST(ParameterText, SettingSnapsToALegalValue)
{
    mw::MottlewispAudioProcessor p;
    auto* size = p.parameters.getParameter("grainSize0");
    // 123.456 lands on 123.5, the nearest value the size parameter allows.
    mw::setParameterValue(*size, 123.456f);
    EXPECT_NEAR(size->convertFrom0to1(size->getValue()), 123.5f, 1e-3f);
}
