#pragma once

// The engine exactly as it was before it was optimised, kept as the yardstick for the
// optimised engine: the differential tests compare the two and the benchmarks report speed as
// a ratio to this. It shares only the plain types and constants with the plug-in.
#include "engine/EngineMath.h"
#include "engine/EngineTypes.h"
#include "engine/RandomSeeds.h"

namespace mwref
{
using namespace mw;

// The target positions as plain indices, as the reference engine was written against them.
enum : int
{
    ctr = 0,
    wid,
    mix,
    pit,
    sct,
    gph,
    siz,
    den,
    rev,
    drv
};
} // namespace mwref
