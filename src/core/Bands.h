#pragma once

#include "engine/EngineTypes.h"

#include <array>

namespace mw
{
// The bands, Low to High: how many there are and the names parameter names begin with.
inline constexpr int kNumBands = kEngineBands;
inline constexpr std::array<const char*, kNumBands> kBandNames{"Low", "LowMid", "HiMid", "High"};
} // namespace mw
