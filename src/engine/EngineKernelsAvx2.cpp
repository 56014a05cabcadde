// The engine's kernels for AVX2. This file alone is compiled for AVX2 (see src/CMakeLists.txt);
// nothing in it runs before the run-time check in EngineKernels.cpp, and it has no static
// initialisation that would run at load time.
#include "engine/EngineKernels.h"
#include "engine/LfoShapes.h"
#include "engine/SimdAvx2.h"

namespace mw
{
namespace
{
using V = simd::Avx2;
#include "engine/EngineKernelsImpl.h"

constexpr EngineKernels kAvx2Kernels = makeKernels("AVX2");
} // namespace

const EngineKernels& avx2KernelTable() noexcept
{
    return kAvx2Kernels;
}
} // namespace mw
