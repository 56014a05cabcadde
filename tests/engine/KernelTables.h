#pragma once

#include "engine/EngineKernels.h"

#include <vector>

namespace mw::testing
{
// The kernel tables this processor can run: always the baseline, AVX2 and AVX-512 where present.
inline std::vector<const EngineKernels*> runnableKernelTables()
{
    std::vector<const EngineKernels*> t{&baselineKernels()};
    for (const auto* wide : {avx2Kernels(), avx512Kernels()})
        if (wide != nullptr)
            t.push_back(wide);
    return t;
}
} // namespace mw::testing
