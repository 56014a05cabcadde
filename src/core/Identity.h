#pragma once

// The plug-in's identity as the code sees it. The build files carry the same values for
// the wrappers (codes, class IDs, categories); tests check that both agree.
namespace mw
{
inline constexpr const char* kPluginName = "Mottlewisp";
inline constexpr const char* kManufacturerName = "QUIVEN";
inline constexpr const char* kVersionString = "1.1.0";
} // namespace mw
