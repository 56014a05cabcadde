/*
 * Picks the kernel table the engine runs. A wider table is offered only after the processor
 * reports every instruction subset it needs. The widest available table is the default, and a name
 * read from the environment can pick a narrower one. Function-local statics keep each result, so
 * each check runs once.
 */
#include "engine/EngineKernels.h"

#include <cstdlib>

namespace mw
{
// Defined in EngineKernelsAvx2.cpp and EngineKernelsAvx512.cpp; nothing from those files is
// called before the check.
const EngineKernels& avx2KernelTable() noexcept;
const EngineKernels& avx512KernelTable() noexcept;

const EngineKernels* avx2Kernels() noexcept
{
    // Checked on the first call only; the table's address is taken only when the check passes.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &avx2KernelTable() : nullptr;
}

const EngineKernels* avx512Kernels() noexcept
{
    // Every subset the file is compiled for: the compiler may use any of them.
    static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                  __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return supported ? &avx512KernelTable() : nullptr;
}

const EngineKernels& widestKernels() noexcept
{
    // Tried from widest to narrowest, so the widest set this processor runs wins.
    if (const auto* k = avx512Kernels())
        return *k;
    if (const auto* k = avx2Kernels())
        return *k;
    return baselineKernels();
}

namespace
{
bool sameName(const char* a, const char* b) noexcept
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // True only when both strings end together: "avx" against "avx2" stops with b on '2' and gives
    // false.
    return *a == *b;
}
} // namespace

const EngineKernels& chooseKernels(const char* request) noexcept
{
    const EngineKernels* chosen = nullptr;
    if (request != nullptr)
    {
        if (sameName(request, "sse2"))
            chosen = &baselineKernels();
        else if (sameName(request, "avx2"))
            chosen = avx2Kernels();
        else if (sameName(request, "avx512"))
            chosen = avx512Kernels();
    }
    // A named set this processor lacks leaves chosen null, as do an unknown name and no name, and
    // all three fall back to the widest.
    return chosen != nullptr ? *chosen : widestKernels();
}

const EngineKernels& engineKernels() noexcept
{
    // Bound on the first call; a later change to the variable is not seen.
    static const EngineKernels& chosen = chooseKernels(std::getenv("MOTTLEWISP_KERNELS"));
    return chosen;
}
} // namespace mw
