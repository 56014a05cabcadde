// The engine's kernels for AVX2. This file alone is compiled for AVX2 (see src/CMakeLists.txt);
// nothing in it runs before the run-time check in EngineKernels.cpp, and it has no static
// initialisation that would run at load time.
#include "engine/EngineKernels.h"
#include "engine/kernels/SimdAvx2.h"
#include "engine/kernels/VectorKernels.h"

namespace mw
{
namespace
{
constexpr EngineKernels kAvx2Kernels = VectorKernels<simd::Avx2>::table("AVX2");
} // namespace

const EngineKernels& avx2KernelTable() noexcept
{
    return kAvx2Kernels;
}
} // namespace mw
