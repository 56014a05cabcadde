#include "engine/EngineKernels.h"

#include <cstdint>
#include <cstdlib>

namespace mw
{
// Defined in EngineKernelsAvx2.cpp and EngineKernelsAvx512.cpp; nothing from those files is
// called before the check.
const EngineKernels& avx2KernelTable() noexcept;
const EngineKernels& avx512KernelTable() noexcept;

const EngineKernels* avx2Kernels() noexcept
{
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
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
    return chosen != nullptr ? *chosen : widestKernels();
}

void prefetchLines(const void* first, const void* last) noexcept
{
    // From the start of the line that holds first.
    const auto* start = static_cast<const char*>(first);
    const char* end = static_cast<const char*>(last);
    for (const char* at = start - (reinterpret_cast<std::uintptr_t>(start) & 63u); at <= end; at += 64)
    {
        // The compiler drops a loop of __builtin_prefetch as one without effects; the
        // instruction itself stays.
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*at));
#else
        __builtin_prefetch(at);
#endif
    }
}

const EngineKernels& engineKernels() noexcept
{
    static const EngineKernels& chosen = chooseKernels(std::getenv("MOTTLEWISP_KERNELS"));
    return chosen;
}
} // namespace mw
