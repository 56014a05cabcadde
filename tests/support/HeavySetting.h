#pragma once

#include "support/ExpectedParameters.h"

#include <string>
#include <utility>
#include <vector>

namespace mw::testing
{
// The most demanding setting a user can dial in: every band on with dense, long, pitched,
// driven and reversed grains, every LFO target moving, the gate and the bleed loop engaged.
// Values are in the parameters' own units.
inline std::vector<std::pair<std::string, float>> heavySettingValues()
{
    std::vector<std::pair<std::string, float>> values;
    for (int b = 0; b < 4; ++b)
    {
        const auto band = std::to_string(b);
        for (const auto& [id, value] : std::vector<std::pair<std::string, float>>{{"bandEnabled", 1.0f},
                                                                                  {"grainDensity", 500.0f},
                                                                                  {"grainSize", 100.0f},
                                                                                  {"grainPitchSpread", 12.0f},
                                                                                  {"grainScatter", 0.5f},
                                                                                  {"grainDrive", 0.8f},
                                                                                  {"grainRevProb", 50.0f},
                                                                                  {"grainMix", 1.0f},
                                                                                  {"lfoOn", 1.0f},
                                                                                  {"gateOn", 1.0f},
                                                                                  {"feedbackAmt", 0.5f}})
            values.emplace_back(id + band, value);
        for (int k = 0; k < 10; ++k)
        {
            values.emplace_back(std::string("lfoD_") + kExpectedLfoTargetKeys[k] + band, 1.0f);
            values.emplace_back(std::string("lfoM_") + kExpectedLfoTargetKeys[k] + band, (float) (k % 8 + 1));
        }
    }
    values.emplace_back("limiterOn", 1.0f);
    return values;
}
} // namespace mw::testing
