// The engine's kernels for AVX-512. This file alone is compiled for AVX-512 (see
// src/CMakeLists.txt); nothing in it runs before the run-time check in EngineKernels.cpp, and it
// has no static initialisation that would run at load time.
#include "engine/EngineKernels.h"
#include "engine/kernels/SimdAvx512.h"
#include "engine/kernels/VectorKernels.h"

namespace mw
{
// Defined in EngineKernelsAvx2.cpp.
const EngineKernels& avx2KernelTable() noexcept;

const EngineKernels& avx512KernelTable() noexcept
{
    // Built on first use, which follows the check. Two kernels are mostly divisions, which take as
    // long per lane on sixteen lanes as on eight, or longer: on sixteen the filter coefficients
    // took 1.7 times as long and the stutter gate 1.1 times. They run on eight lanes: the gate
    // built here (with this set's 32 registers, 9 % quicker), the coefficients as the AVX2 file
    // builds them (2 % quicker than built here). Same operations, same values.
    static const EngineKernels table = [] {
        EngineKernels k = VectorKernels<simd::Avx512>::table("AVX-512");
        k.filterCoefficients = avx2KernelTable().filterCoefficients;
        k.stutterGate = OutputKernels<simd::Avx2>::stutterGate;
        return k;
    }();
    return table;
}
} // namespace mw
