// The engine's kernels for SSE2, the baseline of every x86-64 processor.
#include "engine/EngineKernels.h"
#include "engine/kernels/SimdSse2.h"
#include "engine/kernels/VectorKernels.h"

namespace mw
{
namespace
{
constexpr EngineKernels kSse2Kernels = VectorKernels<simd::Sse2>::table("SSE2");
} // namespace

const EngineKernels& baselineKernels() noexcept
{
    return kSse2Kernels;
}
} // namespace mw
