#pragma once

#include <string>

namespace mw::testing
{
// The temporary HOME the test process runs with (set up by the test main), emptied before every
// test.
std::string& testHome();
} // namespace mw::testing
