#pragma once

namespace mw
{
// The plug-in's identity as the code sees it. The build files carry the same values for
// the wrappers (codes, class IDs, categories); tests check that both agree.
inline constexpr const char* kPluginName = "Mottlewisp";
inline constexpr const char* kManufacturerName = "QUIVEN";
// The project version (CMakeLists.txt), as the framework gives it to the wrappers.
inline constexpr const char* kVersionString = JucePlugin_VersionString;
} // namespace mw
