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
constexpr EngineKernels avx512Table() noexcept
{
    EngineKernels k = VectorKernels<simd::Avx512>::table("AVX-512");
    // These two are mostly divisions, which take as long per lane at sixteen lanes as at eight or
    // longer (double precision): they ran faster on eight lanes, built here with the wider set's
    // registers. Same operations, same values.
    k.filterCoefficients = VectorKernels<simd::Avx2>::filterCoefficients;
    k.stutterGate = VectorKernels<simd::Avx2>::stutterGate;
    return k;
}

constexpr EngineKernels kAvx512Kernels = avx512Table();
} // namespace

const EngineKernels& avx512KernelTable() noexcept
{
    return kAvx512Kernels;
}
} // namespace mw
