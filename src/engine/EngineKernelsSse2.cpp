// The engine's kernels for SSE2, the baseline of every x86-64 processor.
#include "engine/EngineKernels.h"
#include "engine/LfoShapes.h"
#include "engine/SimdSse2.h"

namespace mw
{
namespace
{
using V = simd::Sse2;
#include "engine/EngineKernelsImpl.h"

constexpr EngineKernels kSse2Kernels = makeKernels("SSE2");
} // namespace

const EngineKernels& baselineKernels() noexcept
{
    return kSse2Kernels;
}
} // namespace mw
