// The engine's kernels for AVX-512. This file alone is compiled for AVX-512 (see
// src/CMakeLists.txt); nothing in it runs before the run-time check in EngineKernels.cpp, and it
// has no static initialisation that would run at load time.
#include "engine/EngineKernels.h"
#include "engine/SimdAvx512.h"
#include "engine/VectorKernels.h"

namespace mw
{
namespace
{
constexpr EngineKernels kAvx512Kernels = VectorKernels<simd::Avx512>::table("AVX-512");
} // namespace

const EngineKernels& avx512KernelTable() noexcept
{
    return kAvx512Kernels;
}
} // namespace mw
