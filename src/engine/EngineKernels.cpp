#include "engine/EngineKernels.h"

namespace mw
{
// Defined in EngineKernelsAvx2.cpp; calls nothing from that file before the check.
const EngineKernels& avx2KernelTable() noexcept;

const EngineKernels* avx2Kernels() noexcept
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &avx2KernelTable() : nullptr;
}

const EngineKernels& engineKernels() noexcept
{
    static const EngineKernels& chosen = avx2Kernels() != nullptr ? *avx2Kernels() : baselineKernels();
    return chosen;
}
} // namespace mw
