#pragma once

#include <string>

namespace mwtest
{
// The temporary HOME the test process runs with (set up by the test main).
std::string& testHome();
} // namespace mwtest
